/*
 * Turns ledger error code numbers into named codes and fixed texts through one table indexed by
 * the number, and a compile-time check holds that table's layout in place. Numbers above the table
 * go to a shared filler entry before any indexing, so lookups never read past the array.
 * user_message decodes the server's message as UTF-8 from both ends to strip Unicode white space.
 */
#include "protos/src/transaction_error.h"

#include <array>
#include <cstddef>
#include <optional>

namespace qel::protos {
namespace {

using Code = sdk::transaction::TransactionError::Code;
using sdk::transaction::TransactionError;

struct CodeEntry {
  Code code;
  std::string_view text;
};

// Filler for every gap in the table and for every number above k_max_error_code, so both read as
// UNKNOWN with the same text.
constexpr CodeEntry k_unassigned = {TransactionError::UNKNOWN, "unknown error"};

// Indexed by the code number; the gaps (9, 13 to 19, 31 to 39) read as UNKNOWN.
constexpr std::array<CodeEntry, k_max_error_code + 1> k_codes = {{
    {TransactionError::UNKNOWN, "unknown error"},
    {TransactionError::UNIMPLEMENTED, "unimplemented"},
    {TransactionError::NOT_FOUND, "not found"},
    {TransactionError::ALREADY_EXISTS, "already exists"},
    {TransactionError::UNAUTHORIZED, "unauthorized"},
    {TransactionError::BAD_REQUEST, "bad request"},
    {TransactionError::INVALID_REQUEST_TYPE, "invalid request type"},
    {TransactionError::INVALID_ACCOUNT_ID, "invalid account id"},
    {TransactionError::INVALID_TRANSFER, "invalid transfer"},
    k_unassigned,
    {TransactionError::MESSAGE_TOO_LARGE, "request is too large"},
    {TransactionError::INVALID_SIGNATURE, "invalid request signature"},
    {TransactionError::VERIFICATION_FAILED, "verification failed"},
    k_unassigned, k_unassigned, k_unassigned, k_unassigned,
    k_unassigned, k_unassigned, k_unassigned,
    {TransactionError::REPLAY_PROTECTION, "request rejected by replay protection"},
    {TransactionError::INVALID_EXPRESSION, "invalid expression"},
    {TransactionError::INCORRECT_TYPE, "incorrect value type"},
    {TransactionError::ACCOUNT_FROZEN, "account is frozen"},
    {TransactionError::UNMODIFIED_STATE, "request would not change state"},
    {TransactionError::INSUFFICIENT_BALANCE, "insufficient balance"},
    {TransactionError::BALANCE_OVERFLOW, "balance overflow"},
    {TransactionError::ACCOUNT_DEPTH_EXCEEDED, "account depth limit exceeded"},
    {TransactionError::HOLDING_LIMIT_EXCEEDED, "holding balance limit exceeded"},
    {TransactionError::ISSUANCE_LIMIT_EXCEEDED, "issuance limit exceeded"},
    {TransactionError::INVALID_TARGET, "invalid target"},
    k_unassigned, k_unassigned, k_unassigned, k_unassigned, k_unassigned,
    k_unassigned, k_unassigned, k_unassigned, k_unassigned,
    {TransactionError::DISPLAY_CODE_CONFLICT, "display code already in use"},
    {TransactionError::INVALID_DISPLAY_CODE, "invalid display code"},
    {TransactionError::INSUFFICIENT_AVAILABLE_BALANCE, "insufficient available balance"},
    {TransactionError::LOCK_NOT_FOUND, "lock not found"},
    {TransactionError::INVALID_LOCK_STATE, "invalid lock state"},
    {TransactionError::DUPLICATE_LOCK_ID, "duplicate lock id"},
    {TransactionError::INTERNAL, "internal error"},
    {TransactionError::COMMIT_ALREADY_RECORDED, "commit already recorded"},
}};

// Fails the build when any named entry sits at the wrong index; UNKNOWN entries are skipped
// because the gap fillers all carry that code. Dropping one row before INVALID_TARGET, for
// example, would move it to index 29 while its number is 30.
constexpr bool is_indexed_by_number() {
  for (std::size_t i = 0; i < k_codes.size(); ++i) {
    if (k_codes[i].code != TransactionError::UNKNOWN && k_codes[i].code != static_cast<int>(i)) {
      return false;
    }
  }
  return true;
}
static_assert(is_indexed_by_number(), "every named code sits at its own number");

// Taken as unsigned so that a negative number falls above the table like any too-large one.
const CodeEntry& entry_of(std::int32_t code_number) {
  // -1 becomes 4294967295, which is above 47 and so takes the filler entry.
  const auto index = static_cast<std::uint32_t>(code_number);
  return index > k_max_error_code ? k_unassigned : k_codes[index];
}

// Code points with the Unicode White_Space property.
bool is_white_space(char32_t c) {
  // Tests a decoded code point, not a byte: the no-break space 0xA0 only matches when it arrives
  // as the two bytes C2 A0.
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
         c == 0x205F || c == 0x3000;
}

struct CodePoint {
  char32_t value;
  std::size_t length;
};

// The UTF-8 code point at the start of `text`; nothing when the bytes there are not one.
std::optional<CodePoint> first_code_point(std::string_view text) {
  if (text.empty()) return std::nullopt;
  const auto lead = static_cast<unsigned char>(text[0]);
  std::size_t length = 0;
  char32_t value = 0;
  if (lead < 0x80) return CodePoint{lead, 1};
  // Lead bytes 110xxxxx, 1110xxxx and 11110xxx start two-, three- and four-byte sequences; any
  // other lead byte, such as a stray continuation byte, decodes as nothing.
  if ((lead & 0xE0) == 0xC0) {
    length = 2;
    value = lead & 0x1F;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3;
    value = lead & 0x0F;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4;
    value = lead & 0x07;
  } else {
    return std::nullopt;
  }
  if (text.size() < length) return std::nullopt;
  for (std::size_t i = 1; i < length; ++i) {
    const auto next = static_cast<unsigned char>(text[i]);
    if ((next & 0xC0) != 0x80) return std::nullopt;
    // Each continuation byte adds six bits: E3 80 80 starts from 3, becomes 0xC0, then 0x3000, the
    // ideographic space.
    value = (value << 6) | (next & 0x3F);
  }
  return CodePoint{value, length};
}

// The UTF-8 code point at the end of `text`; nothing when the bytes there are not one.
std::optional<CodePoint> last_code_point(std::string_view text) {
  std::size_t start = text.size();
  // Steps back over at most four bytes to the last non-continuation byte and decodes from there;
  // the decoded length must reach exactly the end, so C2 A0 A0 yields nothing.
  for (int back = 0; back < 4 && start > 0; ++back) {
    --start;
    if ((static_cast<unsigned char>(text[start]) & 0xC0) != 0x80) {
      auto point = first_code_point(text.substr(start));
      if (point && point->length == text.size() - start) return point;
      return std::nullopt;
    }
  }
  return std::nullopt;
}

// Trims white space in the Unicode sense; bytes that are not UTF-8 end the trimming there.
std::string_view trim_white_space(std::string_view text) {
  // A text of only white space is consumed entirely here, and the second loop then finds no code
  // point in the empty view.
  while (auto point = first_code_point(text)) {
    if (!is_white_space(point->value)) break;
    text.remove_prefix(point->length);
  }
  while (auto point = last_code_point(text)) {
    if (!is_white_space(point->value)) break;
    text.remove_suffix(point->length);
  }
  return text;
}

}  // namespace

Code code(const TransactionError& error) { return entry_of(error.code()).code; }

std::string_view fixed_text(std::int32_t code_number) { return entry_of(code_number).text; }

std::string user_message(const TransactionError& error) {
  const std::string_view trimmed = trim_white_space(error.message());
  // A message of one space and one tab with code 25 trims to nothing and so yields "insufficient
  // balance".
  if (!trimmed.empty()) return std::string(trimmed);
  return std::string(fixed_text(error.code()));
}

}  // namespace qel::protos
