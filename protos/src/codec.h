#pragma once

// The one way records go to and from bytes.
//
// The generated C++ code holds the records, but its wire behaviour is not quite ours: it writes a
// oneof member at the member's own number and always writes both halves of a map entry, and its
// parser quietly keeps fields that arrive with the wrong wire type and keeps unknown fields. So:
// - encoding uses the generated serializer wherever it is already exact (no map and no oneof
//   interleaved with other fields anywhere below the record), and a small descriptor-driven
//   writer for the few records where it is not;
// - decoding first checks the bytes strictly against the record's descriptor (wire types, field
//   numbers, UTF-8, nesting depth), naming the record and field of the first fault, then lets the
//   generated parser fill the record and drops whatever unknown fields it kept.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <google/protobuf/message.h>

#include "protos/src/result.h"

namespace qel::protos {

// How deep sub-records may nest below the record being decoded.
inline constexpr int k_max_decode_depth = 100;

// Why a decode failed, with the (record, field) pairs from the innermost outwards.
struct DecodeError {
  std::string description;
  std::vector<std::pair<std::string, std::string>> context;

  // "failed to decode Protobuf message: Record.field: ...: description".
  std::string to_string() const;
};

// Why an encode into a fixed-capacity destination wrote nothing.
struct EncodeError {
  std::size_t required = 0;
  std::size_t remaining = 0;

  // "failed to encode Protobuf message; insufficient buffer capacity (required: R, remaining: N)".
  std::string to_string() const;
};

// The exact number of bytes that `encode` writes for the record.
std::size_t encoded_len(const google::protobuf::Message& record);

// The record's encoding in a new buffer of exactly its encoded length.
std::string encode(const google::protobuf::Message& record);

// Appends the record's encoding to a growable buffer.
void encode_append(const google::protobuf::Message& record, std::string& buffer);

// Appends the head of a length-delimited field: the key of field `number` and `length` as a
// varint. The field's `length` bytes follow it.
void append_field_head(int number, std::size_t length, std::string& buffer);

// The bytes `append_field_head` writes.
std::size_t field_head_len(int number, std::size_t length);

// Writes the record into a destination of fixed capacity; writes nothing when it does not fit.
Result<std::size_t, EncodeError> encode_into(const google::protobuf::Message& record,
                                             std::span<std::uint8_t> destination);

// Replaces `record` with the one record held in `bytes`; on failure `record` is left cleared.
Result<void, DecodeError> decode_into(std::string_view bytes, google::protobuf::Message& record);

// Decodes one record of type M from exactly `bytes`.
template <class M>
Result<M, DecodeError> decode(std::string_view bytes) {
  M record;
  if (auto status = decode_into(bytes, record); !status) {
    return tl::unexpected(std::move(status.error()));
  }
  return record;
}

// Sends the protobuf library's log output nowhere; done once, on first use of the codec.
void silence_protobuf_logging();

}  // namespace qel::protos
