#pragma once

// A hand-written protobuf writer for expected bytes, independent of the library and the codec:
// each field is spelled by its number, so an expectation reads like the schema.

#include <cstdint>
#include <string>
#include <string_view>

namespace qel::test_support::pb {

inline std::string varint(std::uint64_t value) {
  std::string out;
  while (value >= 0x80) {
    out.push_back(static_cast<char>((value & 0x7f) | 0x80));
    value >>= 7;
  }
  out.push_back(static_cast<char>(value));
  return out;
}

inline std::string tag(std::uint32_t field, unsigned wire_type) {
  return varint((std::uint64_t{field} << 3) | wire_type);
}

// A varint field; zero is not written (proto3).
inline std::string u64(std::uint32_t field, std::uint64_t value) {
  return value == 0 ? std::string() : tag(field, 0) + varint(value);
}

// A bytes or text field; empty is not written (proto3).
inline std::string str(std::uint32_t field, std::string_view value) {
  if (value.empty()) return {};
  return tag(field, 2) + varint(value.size()) + std::string(value);
}

// A sub-record or one-of member: written even when empty.
inline std::string msg(std::uint32_t field, std::string_view content) {
  return tag(field, 2) + varint(content.size()) + std::string(content);
}

}  // namespace qel::test_support::pb
