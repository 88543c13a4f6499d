#pragma once

// Low-level pieces of the protocol-buffer wire format shared by the encoder and the decoder.

#include <cstddef>
#include <cstdint>

#include <google/protobuf/descriptor.h>

namespace qel::protos::wire {

enum WireType : std::uint32_t {
  k_varint = 0,
  k_fixed64 = 1,
  k_length_delimited = 2,
  k_start_group = 3,
  k_end_group = 4,
  k_fixed32 = 5,
};

// Bytes a varint of `value` takes (1 to 10).
inline std::size_t varint_size(std::uint64_t value) {
  std::size_t size = 1;
  while (value >= 0x80) {
    value >>= 7;
    ++size;
  }
  return size;
}

// Writes `value` as a varint and returns the position after it.
inline std::uint8_t* put_varint(std::uint64_t value, std::uint8_t* out) {
  while (value >= 0x80) {
    *out++ = static_cast<std::uint8_t>(value | 0x80);
    value >>= 7;
  }
  *out++ = static_cast<std::uint8_t>(value);
  return out;
}

inline std::uint64_t make_key(int number, WireType type) {
  return (static_cast<std::uint64_t>(number) << 3) | type;
}

// The wire type a single value of this field type travels with.
inline WireType wire_type_of(google::protobuf::FieldDescriptor::Type type) {
  using FD = google::protobuf::FieldDescriptor;
  switch (type) {
    case FD::TYPE_DOUBLE:
    case FD::TYPE_FIXED64:
    case FD::TYPE_SFIXED64:
      return k_fixed64;
    case FD::TYPE_FLOAT:
    case FD::TYPE_FIXED32:
    case FD::TYPE_SFIXED32:
      return k_fixed32;
    case FD::TYPE_STRING:
    case FD::TYPE_BYTES:
    case FD::TYPE_MESSAGE:
      return k_length_delimited;
    case FD::TYPE_GROUP:
      return k_start_group;
    default:
      return k_varint;
  }
}

}  // namespace qel::protos::wire
