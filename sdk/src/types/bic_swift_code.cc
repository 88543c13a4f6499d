/*
 * Checks BIC/SWIFT codes against BIC_REGEX, compiled once in a function-local static whose
 * initialisation C++ makes thread-safe.
 */
#include "sdk/src/types/bic_swift_code.h"

namespace qel {

const std::regex& bic_regex() {
  static const std::regex pattern(BIC_REGEX);
  return pattern;
}

Result<BicSwiftCode> BicSwiftCode::try_from(std::string text) {
  // Empty text skips the pattern and is accepted as the unset code.
  if (!text.empty() && !std::regex_match(text, bic_regex())) {
    return fail(QelError::invalid_transaction());
  }
  return BicSwiftCode(std::move(text));
}

}  // namespace qel
