#pragma once

// A table row of a record and its exact encoding, checked both ways.

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include <google/protobuf/message.h>
#include <google/protobuf/util/message_differencer.h>
#include <gtest/gtest.h>

#include "protos/src/codec.h"
#include "tests/support/hex_bytes.h"

namespace qel::protos::test_support {

using qel::test_support::from_hex;
using qel::test_support::to_hex;

struct WireCase {
  std::string_view name;
  std::function<std::unique_ptr<google::protobuf::Message>()> make;
  std::string_view hex;  // spaces allowed between fields
};

// Builds a record of type M and lets `fill` set its fields.
template <class M>
std::function<std::unique_ptr<google::protobuf::Message>()> record(std::function<void(M&)> fill) {
  return [fill] {
    auto out = std::make_unique<M>();
    fill(*out);
    return std::unique_ptr<google::protobuf::Message>(std::move(out));
  };
}

// The record encodes to exactly the bytes, and the bytes decode to an equal record.
inline void expect_wire(const WireCase& c) {
  SCOPED_TRACE(c.name);
  const auto built = c.make();
  const std::string bytes = from_hex(c.hex);
  EXPECT_EQ(to_hex(encode(*built)), to_hex(bytes));
  EXPECT_EQ(encoded_len(*built), bytes.size());
  std::unique_ptr<google::protobuf::Message> back(built->New());
  const auto decoded = decode_into(bytes, *back);
  ASSERT_TRUE(decoded) << decoded.error().to_string();
  EXPECT_TRUE(google::protobuf::util::MessageDifferencer::Equals(*back, *built))
      << back->DebugString();
}

// Decodes `hex` as a record of type M, failing the test when it does not decode.
template <class M>
M decode_hex(std::string_view hex) {
  auto decoded = decode<M>(from_hex(hex));
  EXPECT_TRUE(decoded) << decoded.error().to_string();
  return decoded ? std::move(*decoded) : M();
}

}  // namespace qel::protos::test_support
