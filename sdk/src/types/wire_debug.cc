/*
 * Turns TransactionError code and Alias type numbers into camel-case debug names built from their
 * schema names. It also reads an error code back from such a name or from a decimal number. Text
 * and debug output both fall back to the bare number when the number names no value, so any stored
 * int32 prints.
 */
#include "sdk/src/types/wire_debug.h"

#include <charconv>

namespace qel {
namespace {

// UPPER_SNAKE to UpperCamel, as the schema's names show in debug texts.
std::string camel_case(const std::string& schema_name) {
  std::string out;
  bool upper = true;
  for (const char c : schema_name) {
    if (c == '_') {
      upper = true;
      continue;
    }
    // A letter keeps its case only at the start or after an underscore, and other ASCII capitals
    // are lowered. "NOT_FOUND" gives N, then "ot", then the underscore resets, then F and "ound":
    // "NotFound".
    out.push_back(upper ? c : static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c));
    upper = false;
  }
  return out;
}

}  // namespace

std::string transaction_error_code_debug_name(std::int32_t number) {
  if (!sdk::transaction::TransactionError_Code_IsValid(number)) return {};
  return camel_case(sdk::transaction::TransactionError_Code_Name(
      static_cast<sdk::transaction::TransactionError_Code>(number)));
}

std::string alias_type_debug_name(std::int32_t number) {
  if (!directory::Alias_Type_IsValid(number)) return {};
  return camel_case(directory::Alias_Type_Name(static_cast<directory::Alias_Type>(number)));
}

std::string error_code_text(const ErrorCodeNumber& code) {
  const std::string name = transaction_error_code_debug_name(code.value);
  return name.empty() ? std::to_string(code.value) : name;
}

TextResult<ErrorCodeNumber> error_code_from_text(std::string_view text) {
  // Scans every number from MIN to MAX and compares exactly, so case matters. Empty text is
  // excluded because an unnamed number's debug name is also empty.
  for (std::int32_t n = sdk::transaction::TransactionError_Code_Code_MIN;
       n <= sdk::transaction::TransactionError_Code_Code_MAX; ++n) {
    if (!text.empty() && transaction_error_code_debug_name(n) == text) return ErrorCodeNumber{n};
  }
  std::int32_t number = 0;
  // from_chars accepts a leading minus but not a plus sign or spaces. The check on `end` rejects
  // trailing characters such as "12x". A number too large for int32 sets `ec`.
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), number);
  if (ec != std::errc() || end != text.data() + text.size()) {
    return text_error("unknown error code " + std::string(text));
  }
  return ErrorCodeNumber{number};
}

Status error_code_debug(const ErrorCodeNumber& code, ValueWriter& w) {
  return w.raw(error_code_text(code));
}

}  // namespace qel
