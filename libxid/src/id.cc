#include "libxid/src/id.h"

namespace qel::xid {
namespace {

// Ascending alphabet, so texts compare like the bytes they encode.
constexpr char k_alphabet[] = "0123456789abcdefghijklmnopqrstuv";

}  // namespace

ID::ID(const std::array<std::uint8_t, k_id_len>& bytes) : bytes_(bytes) {}

std::string ID::encode() const {
  std::string text;
  text.reserve(k_encoded_len);
  std::uint32_t buffer = 0;
  int bits = 0;
  for (std::uint8_t byte : bytes_) {
    buffer = (buffer << 8) | byte;
    bits += 8;
    while (bits >= 5) {
      bits -= 5;
      text.push_back(k_alphabet[(buffer >> bits) & 0x1f]);
    }
  }
  // 96 bits leave one bit over: it fills the top of the last group, zeros below it.
  if (bits > 0) text.push_back(k_alphabet[(buffer << (5 - bits)) & 0x1f]);
  return text;
}

std::string ID::to_vec() const { return std::string(bytes_.begin(), bytes_.end()); }

std::string to_string(const ID& id) { return id.encode(); }

std::ostream& operator<<(std::ostream& out, const ID& id) { return out << id.encode(); }

}  // namespace qel::xid
