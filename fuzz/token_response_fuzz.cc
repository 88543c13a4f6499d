// The token endpoint's reply body: either the one access token it names or a reason, and the
// reason never quotes the body (it may hold secrets).

#include "fuzz/fuzz_check.h"
#include "sdk/src/grpc/token_response.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view body = qel::fuzz::as_text(data, size);
  auto token = qel::read_token_response(body);
  if (!token) {
    qel::fuzz::check(!token.error().empty(), "a refusal says why");
    qel::fuzz::check(body.size() < 8 || token.error().find(body) == std::string::npos,
                     "a refusal does not quote the body");
  }
  return 0;
}
