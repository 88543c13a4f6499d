// The block explorer's answer to a transaction query: the strict JSON tree under it, then the
// reading of its records. Either a list of signer keys or one reason.

#include "fuzz/fuzz_check.h"
#include "sdk/src/http/strict_json.h"
#include "sdk/src/http/txn_response.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using qel::fuzz::check;
  const std::string_view body = qel::fuzz::as_text(data, size);
  auto tree = qel::parse_json_tree(body);
  auto response = qel::decode_txn_response(body);
  if (!tree) check(!response.has_value(), "an answer that is not JSON does not decode");
  if (!response) check(!response.error().empty(), "a refusal says why");
  return 0;
}
