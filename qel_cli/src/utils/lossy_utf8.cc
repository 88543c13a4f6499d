/*
 * Checks UTF-8 and replaces invalid sequences. find_utf8_fault walks lead bytes, taking each
 * sequence's width and allowed second-byte range from rule_of. to_lossy_utf8 calls it again from
 * after each fault, copying valid text and appending one U+FFFD per fault.
 */
#include "qel_cli/src/utils/lossy_utf8.h"

#include <cstdint>

#include "codecs/src/utf8.h"

namespace qel::cli {
namespace {

struct SequenceRule {
  std::size_t width = 0;      // 0: the byte starts no sequence
  std::uint8_t second_low = 0x80;
  std::uint8_t second_high = 0xBF;
};

// What a lead byte allows: overlong forms, surrogates and code points past U+10FFFF are shut
// out through the range of the second byte.
SequenceRule rule_of(std::uint8_t lead) {
  // 80 to C1 and F5 upward return width 0; C0 and C1 could only start overlong forms.
  if (lead >= 0xC2 && lead <= 0xDF) return {2};
  // E0 with a second byte below A0 would be an overlong three-byte form.
  if (lead == 0xE0) return {3, 0xA0, 0xBF};
  // ED A0 to ED BF would encode the surrogates U+D800 to U+DFFF.
  if (lead == 0xED) return {3, 0x80, 0x9F};
  if (lead >= 0xE1 && lead <= 0xEF) return {3};
  // F0 below 90 would be overlong.
  if (lead == 0xF0) return {4, 0x90, 0xBF};
  if (lead >= 0xF1 && lead <= 0xF3) return {4};
  // F4 above 8F would pass U+10FFFF.
  if (lead == 0xF4) return {4, 0x80, 0x8F};
  return {};
}

}  // namespace

std::optional<Utf8Fault> find_utf8_fault(std::string_view bytes, std::size_t from) {
  std::size_t at = from;
  while (at < bytes.size()) {
    const auto lead = static_cast<std::uint8_t>(bytes[at]);
    if (lead < 0x80) {
      ++at;
      continue;
    }
    const SequenceRule rule = rule_of(lead);
    if (rule.width == 0) return Utf8Fault{at, 1};
    for (std::size_t k = 1; k < rule.width; ++k) {
      // Running out of bytes before any mismatch is an incomplete sequence, reported without a
      // length.
      if (at + k >= bytes.size()) return Utf8Fault{at, std::nullopt};
      const auto next = static_cast<std::uint8_t>(bytes[at + k]);
      const std::uint8_t low = k == 1 ? rule.second_low : 0x80;
      const std::uint8_t high = k == 1 ? rule.second_high : 0xBF;
      // k counts the bytes accepted so far, so E0 41 fails at k 1 and reports 1 byte.
      if (next < low || next > high) return Utf8Fault{at, k};
    }
    at += rule.width;
  }
  return std::nullopt;
}

std::string utf8_fault_message(const Utf8Fault& fault) {
  if (!fault.error_len) {
    return "incomplete utf-8 byte sequence from index " + std::to_string(fault.valid_up_to);
  }
  return "invalid utf-8 sequence of " + std::to_string(*fault.error_len) + " bytes from index " +
         std::to_string(fault.valid_up_to);
}

std::string to_lossy_utf8(std::string_view bytes) {
  std::string text;
  text.reserve(bytes.size());
  std::size_t at = 0;
  while (auto fault = find_utf8_fault(bytes, at)) {
    text.append(bytes.substr(at, fault->valid_up_to - at));
    append_utf8(text, U'\uFFFD');
    // A fault without a length ends the text: bytes 61 E2 82 fault at 1 with no length, at becomes
    // 1 + 2 = 3, and the result is "a" plus one U+FFFD.
    at = fault->valid_up_to + fault->error_len.value_or(bytes.size() - fault->valid_up_to);
  }
  text.append(bytes.substr(at));
  return text;
}

}  // namespace qel::cli
