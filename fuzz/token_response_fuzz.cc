// The token endpoint's reply body: either the one access token it names or one of a few fixed
// reasons, which never quote the body (it may hold secrets).

#include <algorithm>
#include <array>
#include <string_view>

#include "fuzz/fuzz_check.h"
#include "sdk/src/grpc/token_response.h"

namespace {

constexpr std::array<std::string_view, 5> k_reasons = {
    "the reply is not JSON", "the reply is not a JSON object", "missing field `access_token`",
    "duplicate field `access_token`", "`access_token` is not a string"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view body = qel::fuzz::as_text(data, size);
  auto token = qel::read_token_response(body);
  if (!token) {
    qel::fuzz::check(std::find(k_reasons.begin(), k_reasons.end(), token.error()) != k_reasons.end(),
                     "a refusal is one of the fixed reasons");
  }
  return 0;
}
