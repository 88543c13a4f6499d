/*
 * Accepts a country code only when it is empty or exactly two ASCII capitals; for example, "DE"
 * passes, while "de" and "DEU" fail.
 */
#include "sdk/src/types/country_code.h"

namespace qel {

Result<CountryCode> CountryCode::try_from(std::string text) {
  const auto is_capital = [](char c) { return c >= 'A' && c <= 'Z'; };
  if (!text.empty() && (text.size() != 2 || !is_capital(text[0]) || !is_capital(text[1]))) {
    return fail(QelError::invalid_transaction());
  }
  return CountryCode(std::move(text));
}

}  // namespace qel
