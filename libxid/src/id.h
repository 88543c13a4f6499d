#pragma once

#include <array>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>

namespace qel::xid {

// The bytes of an id.
inline constexpr std::size_t k_id_len = 12;
// The characters of its text form.
inline constexpr std::size_t k_encoded_len = 20;

// A locally made, time-ordered id: seconds (4 bytes, big-endian), machine part (3), process
// part (2, big-endian) and counter (3, big-endian).
class ID {
 public:
  // Wraps 12 id bytes as they are.
  explicit ID(const std::array<std::uint8_t, k_id_len>& bytes);

  // The 12 bytes, in order.
  const std::array<std::uint8_t, k_id_len>& bytes() const { return bytes_; }
  // The 20-character lowercase base32hex text; sorts like the bytes.
  std::string encode() const;
  // The 12 bytes as a byte string.
  std::string to_vec() const;

  friend auto operator<=>(const ID&, const ID&) = default;

 private:
  std::array<std::uint8_t, k_id_len> bytes_;
};

// The display text of an id: the text of `encode`.
std::string to_string(const ID& id);
// Writes the display text.
std::ostream& operator<<(std::ostream& out, const ID& id);

}  // namespace qel::xid
