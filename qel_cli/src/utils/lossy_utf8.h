#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace qel::cli {

// The first fault of UTF-8 text: where the valid text ends and how many bytes the invalid
// sequence spans (the longest start of a valid sequence, at least one); no length when the text
// ends inside a sequence.
struct Utf8Fault {
  std::size_t valid_up_to = 0;
  std::optional<std::size_t> error_len;
};

// The first fault of `bytes` read from `from` on, if any.
std::optional<Utf8Fault> find_utf8_fault(std::string_view bytes, std::size_t from = 0);

// The message of text that is not UTF-8: "invalid utf-8 sequence of 1 bytes from index 3", or
// "incomplete utf-8 byte sequence from index 3" when the text ends inside a sequence.
std::string utf8_fault_message(const Utf8Fault& fault);

// `bytes` as UTF-8 text: every invalid sequence becomes one U+FFFD.
std::string to_lossy_utf8(std::string_view bytes);

}  // namespace qel::cli
