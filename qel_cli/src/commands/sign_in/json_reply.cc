#include "qel_cli/src/commands/sign_in/json_reply.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "codecs/src/debug_escape.h"
#include "qel_cli/src/collections/json_tokens.h"

namespace qel::cli {
namespace {

using collections::JsonCursor;
using collections::JsonToken;

const nlohmann::json* member(const nlohmann::json& reply, std::string_view name) {
  if (!reply.is_object()) return nullptr;
  const auto found = reply.find(std::string(name));
  return found == reply.end() ? nullptr : &*found;
}

}  // namespace

CliResult<void> parse_json_reply(std::string_view body, nlohmann::json& value) {
  value = nlohmann::json::parse(body, nullptr, false);
  if (!value.is_discarded()) return {};
  // The two faults of most bodies that are no JSON at all (an empty body, an HTML page), in the
  // usual words.
  const std::size_t first = body.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) {
    return cli_fail(
        JsonCursor(body, {}).to_error({"EOF while parsing a value", body.size()}).message);
  }
  if (std::string_view("{[\"-0123456789tfn").find(body[first]) == std::string_view::npos) {
    return cli_fail(JsonCursor(body, {}).to_error({"expected value", first + 1}).message);
  }
  // The token reader words the fault and finds its place; its first error token is the fault.
  for (const JsonToken& token : collections::read_json_tokens(body)) {
    if (token.kind == JsonToken::Kind::Error) {
      return cli_fail(JsonCursor(body, {}).to_error(JsonCursor::syntax_fault(token)).message);
    }
  }
  return cli_fail("invalid JSON");
}

std::optional<std::string> text_member(const nlohmann::json& reply, std::string_view name) {
  const nlohmann::json* value = member(reply, name);
  if (value == nullptr || !value->is_string()) return std::nullopt;
  return value->get<std::string>();
}

std::optional<std::uint64_t> whole_number_member(const nlohmann::json& reply,
                                                 std::string_view name) {
  const nlohmann::json* value = member(reply, name);
  if (value == nullptr || !value->is_number_unsigned()) return std::nullopt;
  return value->get<std::uint64_t>();
}

std::string to_compact_json(const nlohmann::json& value) { return value.dump(); }

std::string to_pretty_json(const nlohmann::json& value) {
  // The writer escapes only what JSON must (below U+0020), so its text may hold DEL and C1
  // characters; its own line breaks are the only ones left, and they stay.
  const std::string json = value.dump(2);
  std::string out;
  out.reserve(json.size());
  for (std::size_t start = 0; start <= json.size();) {
    const std::size_t end = std::min(json.find('\n', start), json.size());
    if (start > 0) out.push_back('\n');
    out += escape_control_characters(std::string_view(json).substr(start, end - start));
    start = end + 1;
  }
  return out;
}

}  // namespace qel::cli
