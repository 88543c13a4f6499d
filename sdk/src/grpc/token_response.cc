/*
 * Pulls the access token out of a reply body with nlohmann::json, counting top-level
 * `access_token` keys during the parse. Duplicates can be caught that way even though the finished
 * document keeps only one value.
 */
#include "sdk/src/grpc/token_response.h"

#include <nlohmann/json.hpp>

namespace qel {

tl::expected<std::string, std::string> read_token_response(std::string_view body) {
  using nlohmann::json;
  int access_tokens = 0;
  // The parser keeps the last of repeated members; count them on the way instead.
  json::parser_callback_t count = [&](int depth, json::parse_event_t event, json& parsed) {
    // Depth 1 limits the count to the top object, so {"a":{"access_token":"x"}} counts 0 and reads
    // as missing.
    if (event == json::parse_event_t::key && depth == 1 && parsed == "access_token") {
      ++access_tokens;
    }
    return true;
  };
  // With exceptions off, bad syntax, trailing text included, yields a discarded value.
  json document = json::parse(body, count, /*allow_exceptions=*/false);
  if (document.is_discarded()) return tl::unexpected(std::string("the reply is not JSON"));
  if (!document.is_object()) return tl::unexpected(std::string("the reply is not a JSON object"));
  // The count is checked only after the object check, so an array reply is never reported as
  // missing a field.
  if (access_tokens != 1) {
    return tl::unexpected(std::string(access_tokens == 0 ? "missing field `access_token`"
                                                         : "duplicate field `access_token`"));
  }
  const json& token = document["access_token"];
  if (!token.is_string()) return tl::unexpected(std::string("`access_token` is not a string"));
  return token.get<std::string>();
}

}  // namespace qel
