#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <tl/expected.hpp>

// The few DER forms that key documents and ECDSA signatures need.
namespace qel::signing::der {

// The universal tags of the elements read and written here.
inline constexpr std::uint8_t k_integer = 0x02;
inline constexpr std::uint8_t k_bit_string = 0x03;
inline constexpr std::uint8_t k_octet_string = 0x04;
inline constexpr std::uint8_t k_oid = 0x06;
inline constexpr std::uint8_t k_sequence = 0x30;

// Reads DER elements one after another; lengths must be definite and minimal.
class Reader {
 public:
  explicit Reader(std::string_view bytes) : bytes_(bytes) {}

  // The content of the next element, which must carry `tag`.
  tl::expected<std::string_view, std::string> read(std::uint8_t tag);
  // The content of the next element when it carries `tag`; nothing when it does not or at the end.
  tl::expected<std::optional<std::string_view>, std::string> read_optional(std::uint8_t tag);
  // A small non-negative INTEGER in minimal form.
  tl::expected<std::uint8_t, std::string> read_small_integer();
  // True when every byte has been read.
  bool at_end() const { return offset_ == bytes_.size(); }
  // Fails unless every byte has been read.
  tl::expected<void, std::string> expect_end() const;

 private:
  // Reads the tag and length of the next element; the content's length.
  tl::expected<std::size_t, std::string> read_header(std::uint8_t tag);

  std::string_view bytes_;
  std::size_t offset_ = 0;
};

// One element: `tag`, the minimal length, `content`.
std::string encode(std::uint8_t tag, std::string_view content);
// An INTEGER holding the unsigned big-endian number `magnitude`, in minimal form.
std::string encode_unsigned_integer(std::string_view magnitude);

}  // namespace qel::signing::der
