#include "qel_cli/src/collections/banks.h"

#include <string>

namespace qel::collections::banks {

TextResult<BankStatus> bank_status_from_str(std::string_view text) {
  // Only ASCII letters can lower-case into these names, so ASCII lower-casing decides.
  std::string lower(text);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  if (lower == "active") return BankStatus::Active;
  if (lower == "pending") return BankStatus::Pending;
  if (lower == "suspended") return BankStatus::Suspended;
  if (lower == "terminated") return BankStatus::Terminated;
  return text_error("no match found");
}

}  // namespace qel::collections::banks
