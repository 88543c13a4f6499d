/*
 * Reads and writes DER tag-length-value elements. A Reader walks bytes_ from offset_: read_header
 * checks the expected tag and a minimal definite length and moves offset_ only on success, so a
 * failed read leaves the position where it was. read returns the content and skips past it,
 * read_optional and read_small_integer build on read, and expect_end confirms nothing trails.
 * encode and encode_unsigned_integer write the matching form.
 */
#include "signing/src/der.h"

#include <fmt/format.h>

namespace qel::signing::der {

tl::expected<std::size_t, std::string> Reader::read_header(std::uint8_t tag) {
  if (offset_ >= bytes_.size()) {
    return tl::unexpected(fmt::format("expected tag 0x{:02x} at offset {}, found the end", tag,
                                      offset_));
  }
  auto found = static_cast<std::uint8_t>(bytes_[offset_]);
  if (found != tag) {
    return tl::unexpected(
        fmt::format("expected tag 0x{:02x} at offset {}, found 0x{:02x}", tag, offset_, found));
  }
  std::size_t at = offset_ + 1;
  if (at >= bytes_.size()) return tl::unexpected(fmt::format("missing length at offset {}", at));
  auto first = static_cast<std::uint8_t>(bytes_[at++]);
  std::size_t length = first;
  // Long form: the low seven bits count the length bytes that follow, allowed from one to four;
  // e.g. 0x82 0x01 0x00 gives 256.
  if (first >= 0x80) {
    std::size_t count = first & 0x7f;
    if (count == 0 || count > 4) {
      return tl::unexpected(fmt::format("unsupported length form at offset {}", at - 1));
    }
    if (at + count > bytes_.size()) {
      return tl::unexpected(fmt::format("truncated length at offset {}", at - 1));
    }
    length = 0;
    for (std::size_t i = 0; i < count; ++i) {
      length = (length << 8) | static_cast<std::uint8_t>(bytes_[at + i]);
    }
    // DER needs the shortest length: a leading zero length byte, or a length under 0x80 that the
    // short form could hold, is refused.
    if (static_cast<std::uint8_t>(bytes_[at]) == 0 || length < 0x80) {
      return tl::unexpected(fmt::format("non-minimal length at offset {}", at - 1));
    }
    at += count;
  }
  // Compared against the bytes left rather than as at plus length, so a huge length cannot
  // overflow the sum.
  if (length > bytes_.size() - at) {
    return tl::unexpected(fmt::format("element at offset {} runs past the end", offset_));
  }
  offset_ = at;
  return length;
}

tl::expected<std::string_view, std::string> Reader::read(std::uint8_t tag) {
  auto length = read_header(tag);
  if (!length) return tl::unexpected(length.error());
  auto content = bytes_.substr(offset_, *length);
  offset_ += *length;
  return content;
}

tl::expected<std::optional<std::string_view>, std::string> Reader::read_optional(
    std::uint8_t tag) {
  // An absent or different tag is not an error: it gives an empty optional and leaves offset_
  // unmoved.
  if (at_end() || static_cast<std::uint8_t>(bytes_[offset_]) != tag) {
    return std::optional<std::string_view>();
  }
  auto content = read(tag);
  if (!content) return tl::unexpected(content.error());
  return std::optional<std::string_view>(*content);
}

// The start offset is kept only to name it in the error, since read has already moved past the
// element.
tl::expected<std::uint8_t, std::string> Reader::read_small_integer() {
  std::size_t at = offset_;
  auto content = read(k_integer);
  if (!content) return tl::unexpected(content.error());
  // Only one content byte below 0x80 passes, so the accepted values run from 0 to 127.
  if (content->size() != 1 || static_cast<std::uint8_t>((*content)[0]) >= 0x80) {
    return tl::unexpected(fmt::format("unexpected INTEGER at offset {}", at));
  }
  return static_cast<std::uint8_t>((*content)[0]);
}

tl::expected<void, std::string> Reader::expect_end() const {
  if (at_end()) return {};
  return tl::unexpected(fmt::format("trailing data at offset {}", offset_));
}

std::string encode(std::uint8_t tag, std::string_view content) {
  std::string out(1, static_cast<char>(tag));
  std::size_t length = content.size();
  if (length < 0x80) {
    out.push_back(static_cast<char>(length));
  } else {
    std::string digits;
    // Length bytes are built big-endian by prepending the low byte each time; e.g. 300 gives 0x82
    // 0x01 0x2c.
    for (std::size_t rest = length; rest > 0; rest >>= 8) {
      digits.insert(digits.begin(), static_cast<char>(rest & 0xff));
    }
    out.push_back(static_cast<char>(0x80 | digits.size()));
    out += digits;
  }
  out += content;
  return out;
}

std::string encode_unsigned_integer(std::string_view magnitude) {
  std::size_t first = 0;
  while (first + 1 < magnitude.size() && magnitude[first] == 0) ++first;
  std::string content(magnitude.substr(first));
  if (content.empty()) content.push_back('\0');
  // A set top bit would read as negative.
  if (static_cast<std::uint8_t>(content[0]) >= 0x80) content.insert(content.begin(), '\0');
  // e.g. magnitude 0x00 0xff trims to 0xff, regains a zero byte, and encodes as 0x02 0x02 0x00
  // 0xff.
  return encode(k_integer, content);
}

}  // namespace qel::signing::der
