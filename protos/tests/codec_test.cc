/*
 * Tests the protobuf codec in codec.h (encode, encoded_len, encode_into, decode, decode_into) by
 * comparing exact wire bytes built with the bytes helper. Most cases then decode and re-encode, so
 * that field presence, merging and skipping hold in both directions. The strict-decoding cases
 * check the full error text: a fixed prefix, then the "Record.field" chain from the innermost
 * field outward, then the description. The last tests cover the 100-level nesting limit and the
 * fixed-capacity encode path, which writes nothing when the buffer is too small.
 */
#include "protos/src/codec.h"

#include <google/protobuf/descriptor.pb.h>
#include <gtest/gtest.h>

#include "sdk/api.pb.h"
#include "sdk/document.pb.h"
#include "sdk/rbac.pb.h"
#include "sdk/transaction/transaction.pb.h"

namespace qel::protos {
namespace {

// Each int is narrowed to char, so values 0x80 to 0xFF land as single raw bytes.
std::string bytes(std::initializer_list<int> values) {
  std::string out;
  for (int v : values) out.push_back(static_cast<char>(v));
  return out;
}

// An all-default record has no present field, so encoding gives nothing, and the empty input
// decodes to a record that again encodes to nothing.
TEST(Codec, DefaultRecordIsZeroBytesBothWays) {
  EXPECT_EQ(encode(sdk::transaction::TransactionRequestPayload()), "");
  auto decoded = decode<sdk::transaction::TransactionRequestPayload>("");
  ASSERT_TRUE(decoded);
  EXPECT_EQ(encode(*decoded), "");
}

// A key byte is the field number shifted left three plus the wire type. For example, 0x60 is field
// 12 as a varint, 0x22 is field 4 length-delimited, and 0x10 is field 2 as a varint. The -1 case
// is sign-extended to 64 bits, which gives nine 0xFF bytes and then 0x01.
TEST(Codec, PresenceRules) {
  struct Case {
    const char* name;
    std::function<void(google::protobuf::Message&)> fill;
    google::protobuf::Message* prototype;
    std::string want;
  };
  sdk::RoleBinding binding;
  sdk::Operation::UpdateDocument update;
  sdk::Value value;
  const Case cases[] = {
      {"optional set to 0", [](auto& m) { static_cast<sdk::RoleBinding&>(m).set_expires_at(0); },
       &binding, bytes({0x60, 0x00})},
      {"present empty sub-record",
       [](auto& m) { static_cast<sdk::Operation::UpdateDocument&>(m).mutable_field_mask(); },
       &update, bytes({0x22, 0x00})},
      {"oneof member at default", [](auto& m) { static_cast<sdk::Value&>(m).set_int8_value(0); },
       &value, bytes({0x10, 0x00})},
      {"negative int32 takes ten bytes",
       [](auto& m) { static_cast<sdk::Value&>(m).set_int32_value(-1); }, &value,
       bytes({0x20, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // New() gives a default instance of the prototype's concrete type, so the static_cast inside
    // each fill lambda matches.
    std::unique_ptr<google::protobuf::Message> record(c.prototype->New());
    c.fill(*record);
    EXPECT_EQ(encode(*record), c.want);
    // The size pass has to agree with the bytes actually written.
    EXPECT_EQ(encoded_len(*record), c.want.size());
    std::unique_ptr<google::protobuf::Message> back(c.prototype->New());
    // Decoding into a fresh record and encoding again checks that the decoder records presence, so
    // explicit zeros and empty sub-records come back out.
    ASSERT_TRUE(decode_into(c.want, *back));
    EXPECT_EQ(encode(*back), c.want);  // presence survives the round trip
  }
}

// isin (key 0x2A, field 5) is expected ahead of page (key 0x22, field 4). The page body 0x08 0x01
// is limit = 1, and 3 + 4 bytes give the length of 7.
TEST(Codec, OneofIsWrittenAtItsLowestMember) {
  sdk::ListAccountMetadataRequest request;
  request.set_isin("X");
  request.mutable_page()->set_limit(1);
  EXPECT_EQ(encode(request), bytes({0x2A, 0x01, 'X', 0x22, 0x02, 0x08, 0x01}));
  EXPECT_EQ(encoded_len(request), 7u);
}

// Key 0x32 is field 6 packed; length 3 covers 1 (0x01) and 300 (0xAC 0x02, low seven bits 0x2C
// with the continuation bit, then 300 >> 7 = 2). Key 0x30 is the same field as a lone varint. The
// decoder appends every form in arrival order.
TEST(Codec, RepeatedNumbersArePackedAndReadEitherWay) {
  sdk::ListTransactionsRequest request;
  request.add_tx_ids(1);
  request.add_tx_ids(300);
  EXPECT_EQ(encode(request), bytes({0x32, 0x03, 0x01, 0xAC, 0x02}));
  // packed 1, then 7 as a single value, then packed 300
  auto mixed = decode<sdk::ListTransactionsRequest>(
      bytes({0x32, 0x01, 0x01, 0x30, 0x07, 0x32, 0x02, 0xAC, 0x02}));
  ASSERT_TRUE(mixed);
  EXPECT_EQ(std::vector<uint64_t>(mixed->tx_ids().begin(), mixed->tx_ids().end()),
            (std::vector<uint64_t>{1, 7, 300}));
}

// A map entry is a record with the key as field 1 and the value as field 2, and defaults are left
// out. So "a" → "" is only 0x0A 0x01 'a', and an empty key with a default Value is the empty entry
// 0x12 0x00. With bool true the value becomes 0x12 0x02 0x60 0x01.
TEST(Codec, MapEntriesLeaveDefaultsOut) {
  sdk::MapWrapper wrapper;
  (*wrapper.mutable_value())["a"] = "";
  EXPECT_EQ(encode(wrapper), bytes({0x0A, 0x03, 0x0A, 0x01, 'a'}));
  sdk::Exp exp;
  (*exp.mutable_vars())[""] = sdk::Value();
  EXPECT_EQ(encode(exp), bytes({0x12, 0x00}));
  (*exp.mutable_vars())[""].set_bool_value(true);
  EXPECT_EQ(encode(exp), bytes({0x12, 0x04, 0x12, 0x02, 0x60, 0x01}));
  EXPECT_EQ(encoded_len(exp), 6u);
}

// Only sizes are compared, so the check holds whatever order the map entries come out in.
TEST(Codec, MapWithManyEntriesRoundTrips) {
  sdk::Exp exp;
  exp.set_exp("a == b");
  for (int i = 0; i < 5; ++i) (*exp.mutable_vars())["k" + std::to_string(i)].set_int64_value(i);
  auto back = decode<sdk::Exp>(encode(exp));
  ASSERT_TRUE(back);
  EXPECT_EQ(back->vars().size(), 5u);
  EXPECT_EQ(back->vars().at("k3").int64_value(), 3);
  EXPECT_EQ(encode(*back).size(), encode(exp).size());
}

// The first two entries both carry key "a" with values "1" then "2". The third entry has key "b"
// and no field 2.
TEST(Codec, RepeatsMergeOrReplace) {
  // map key "a" twice: the later value wins; an entry without value has the default
  auto wrapper = decode<sdk::MapWrapper>(bytes({0x0A, 0x06, 0x0A, 0x01, 'a', 0x12, 0x01, '1',  //
                                                0x0A, 0x06, 0x0A, 0x01, 'a', 0x12, 0x01, '2',  //
                                                0x0A, 0x03, 0x0A, 0x01, 'b'}));
  ASSERT_TRUE(wrapper);
  EXPECT_EQ(wrapper->value().at("a"), "2");
  EXPECT_EQ(wrapper->value().at("b"), "");
  // a single field twice keeps the later value; a sub-record twice is merged
  auto update = decode<sdk::Operation::UpdateDocument>(
      bytes({0x0A, 0x01, 'x', 0x0A, 0x01, 'y', 0x22, 0x03, 0x0A, 0x01, 'p', 0x22, 0x03, 0x0A, 0x01, 'q'}));
  ASSERT_TRUE(update);
  // Field 1 appears twice and the later "y" replaces "x".
  EXPECT_EQ(update->collection(), "y");
  // Both field_mask occurrences are merged, so paths "p" and "q" are appended to one mask.
  EXPECT_EQ(update->field_mask().paths_size(), 2);
}

// Every field number used here is unknown to DocumentOperations. 0x63/0x64 open and close group 12
// around 0x08 0x01. All of it is skipped and nothing is kept for re-encoding.
TEST(Codec, UnknownFieldsAreSkippedAndDropped) {
  // varint 9, fixed64 10, length-delimited 11, a group 12 holding a varint, fixed32 13
  const std::string unknown = bytes({0x48, 0x05, 0x51, 1, 2, 3, 4, 5, 6, 7, 8, 0x5A, 0x01, 'z',
                                     0x63, 0x08, 0x01, 0x64, 0x6D, 1, 2, 3, 4});
  auto operations = decode<sdk::DocumentOperations>(unknown);
  ASSERT_TRUE(operations);
  EXPECT_EQ(operations->operations_size(), 0);
  EXPECT_EQ(encode(*operations), "");
}

// Inputs by key byte: 0x0D is field 1 as fixed32; 0x02 is field 0; the varint after 0x48 runs
// eleven bytes; 0x0A 0x05 promises five bytes but has one; 0x4C ends group 9 when none is open;
// 0x0E has wire type 6. Only errors tied to a known field carry the "InsertDocument.collection"
// context.
TEST(Codec, StrictDecodingErrors) {
  struct Case {
    const char* name;
    std::string input;
    std::string want;
  };
  const Case cases[] = {
      {"wrong wire type", bytes({0x0D, 1, 2, 3, 4}),
       "failed to decode Protobuf message: InsertDocument.collection: invalid wire type: "
       "ThirtyTwoBit (expected LengthDelimited)"},
      {"field number 0", bytes({0x02, 0x00}), "failed to decode Protobuf message: invalid tag value: 0"},
      {"varint longer than ten bytes",
       bytes({0x48, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01}),
       "failed to decode Protobuf message: invalid varint"},
      {"length past the end", bytes({0x0A, 0x05, 'a'}),
       "failed to decode Protobuf message: InsertDocument.collection: buffer underflow"},
      {"end group with none open", bytes({0x4C}),
       "failed to decode Protobuf message: unexpected end group tag"},
      {"wire type above 5", bytes({0x0E}),
       "failed to decode Protobuf message: invalid wire type value: 6"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto decoded = decode<sdk::Operation::InsertDocument>(c.input);
    ASSERT_FALSE(decoded);
    EXPECT_EQ(decoded.error().to_string(), c.want);
  }
}

// The last byte of the encoding is the final 'k' of "ok", so 0xFF breaks the UTF-8 of the
// innermost collection. The context lists each enclosing record and field from the inside out.
TEST(Codec, InvalidUtf8NamesEveryEnclosingField) {
  sdk::DocumentOperations operations;
  operations.add_operations()->mutable_insert_document()->set_collection("ok");
  std::string wire = encode(operations);
  wire[wire.size() - 1] = static_cast<char>(0xFF);
  auto decoded = decode<sdk::DocumentOperations>(wire);
  ASSERT_FALSE(decoded);
  EXPECT_EQ(decoded.error().to_string(),
            "failed to decode Protobuf message: InsertDocument.collection: Operation.operation: "
            "DocumentOperations.operations: invalid string value: data is not UTF-8 encoded");
}

// A DescriptorProto holding `levels` nested records below it.
std::string nested_records(int levels) {
  // Each pass adds a child under the previous level, giving the root plus `levels` nested records
  // in one chain.
  google::protobuf::DescriptorProto root;
  google::protobuf::DescriptorProto* at = &root;
  for (int i = 0; i < levels; ++i) at = at->add_nested_type();
  return encode(root);
}

// 100 levels below the root still decode, but the 101st is refused. Its error context holds 101
// entries, one for each nested_type field on the way down.
TEST(Codec, NestingIsLimitedToOneHundredLevels) {
  EXPECT_TRUE(decode<google::protobuf::DescriptorProto>(nested_records(100)));
  auto too_deep = decode<google::protobuf::DescriptorProto>(nested_records(101));
  ASSERT_FALSE(too_deep);
  EXPECT_EQ(too_deep.error().description, "recursion limit reached");
  EXPECT_EQ(too_deep.error().context.size(), 101u);  // the failing field and its 100 parents
}

// "abc" as field 1 is 0x0A 0x03 a b c, which is 5 bytes. A 4-byte buffer fails with required 5 and
// remaining 4, and keeps its 9s untouched.
TEST(Codec, EncodeIntoFixedCapacityWritesNothingWhenShort) {
  sdk::Value value;
  value.set_string_value("abc");
  std::array<std::uint8_t, 4> small{9, 9, 9, 9};
  auto failed = encode_into(value, small);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().to_string(),
            "failed to encode Protobuf message; insufficient buffer capacity (required: 5, "
            "remaining: 4)");
  EXPECT_EQ(small, (std::array<std::uint8_t, 4>{9, 9, 9, 9}));
  std::array<std::uint8_t, 8> enough{};
  // On success the result is the count of bytes written, 5, with the rest of the buffer left as it
  // was.
  ASSERT_EQ(encode_into(value, enough).value(), 5u);
  EXPECT_EQ(std::string(enough.begin(), enough.begin() + 5), bytes({0x0A, 0x03, 'a', 'b', 'c'}));
}

}  // namespace
}  // namespace qel::protos
