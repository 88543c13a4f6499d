// Permission tokens of access rules ("Verb" or "Verb:action"): a token either reads, and then
// its verb and action written back read as the same permission, or is refused with a reason.

#include <string>

#include "fuzz/fuzz_check.h"
#include "permissions/src/permission_parser.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace pp = qel::permission_parser;
  using qel::fuzz::check;
  auto permission = pp::parse_permission(qel::fuzz::as_text(data, size));
  if (!permission) {
    check(!permission.error().empty(), "a refusal says why");
    return 0;
  }
  std::string written(pp::verb_name(permission->verb));
  if (permission->action) written += ":" + *permission->action;
  check(pp::parse_permission(written) == *permission, "a permission reads back");
  check(pp::verb_from_str(pp::verb_name(permission->verb)) == permission->verb, "verb names");
  return 0;
}
