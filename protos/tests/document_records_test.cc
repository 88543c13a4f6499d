/*
 * Pins the exact wire bytes of the document records (Value, Exp, QueryRequest, DocumentOperations)
 * through WireCase tables. Each case builds a record with record<T>, and expect_wire compares its
 * encoding with spaced hex. Decoding is checked with decode_hex and the codec's decode: which
 * oneof member is chosen, last-member-wins and hashmap merging, skipping of undeclared fields, and
 * the field context that errors carry.
 */
#include <cstdint>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "protos/src/codec.h"
#include "protos/src/value_eq.h"
#include "protos/tests/wire_case.h"
#include "sdk/document.pb.h"
#include "tests/support/hex_bytes.h"

namespace qel::protos {
namespace {

using test_support::decode_hex;
using test_support::expect_wire;
using qel::test_support::from_hex;
using test_support::record;
using qel::test_support::to_hex;
using test_support::WireCase;
using Context = std::vector<std::pair<std::string, std::string>>;

// Each Value member sits in one oneof, so a member is written even at zero. Keys give the numbers:
// string 1 (0a), int32 4 (20), double 10 as fixed64 (51), float 11 as fixed32 (5d), bool 12 (60),
// hashmap 14 (72). int16 70000 becomes f0 a2 04: 70000 mod 128 = 112 | 0x80, then 546 mod 128 = 34
// | 0x80, then 4. uint8 300 shows that no narrowing to eight bits happens on the wire.
TEST(ValueWire, EachKindIsWrittenEvenAtItsDefault) {
  using V = sdk::Value;
  const WireCase k_cases[] = {
      {"empty", record<V>([](V&) {}), ""},
      {"int32 0", record<V>([](V& v) { v.set_int32_value(0); }), "2000"},
      {"bool false", record<V>([](V& v) { v.set_bool_value(false); }), "6000"},
      {"empty string", record<V>([](V& v) { v.set_string_value(""); }), "0a00"},
      {"int8 -1", record<V>([](V& v) { v.set_int8_value(-1); }), "10 ffffffffffffffffff01"},
      {"uint8 300", record<V>([](V& v) { v.set_uint8_value(300); }), "30 ac02"},
      {"int16 70000", record<V>([](V& v) { v.set_int16_value(70000); }), "18 f0a204"},
      {"int64 -2", record<V>([](V& v) { v.set_int64_value(-2); }), "28 feffffffffffffffff01"},
      {"uint32 max", record<V>([](V& v) { v.set_uint32_value(UINT32_MAX); }), "40 ffffffff0f"},
      {"uint64 max", record<V>([](V& v) { v.set_uint64_value(UINT64_MAX); }),
       "48 ffffffffffffffffff01"},
      {"double 1.5", record<V>([](V& v) { v.set_double_value(1.5); }), "51 000000000000f83f"},
      {"float 1.5", record<V>([](V& v) { v.set_float_value(1.5f); }), "5d 0000c03f"},
      {"bytes", record<V>([](V& v) { v.set_bytes_value(std::string("\x00\xff", 2)); }),
       "6a02 00ff"},
      {"empty hashmap", record<V>([](V& v) { v.mutable_hashmap_value(); }), "7200"},
      {"hashmap a=b",
       record<V>([](V& v) { (*v.mutable_hashmap_value()->mutable_value())["a"] = "b"; }),
       "7208 0a06 0a0161 120162"},
      {"hashmap entry of defaults",
       record<V>([](V& v) { (*v.mutable_hashmap_value()->mutable_value())[""] = ""; }),
       "7202 0a00"},
  };
  // expect_wire checks each case's encoding against its hex.
  for (const auto& c : k_cases) expect_wire(c);
}

// An explicit zero or an empty string still decodes to its own member, while empty input leaves no
// member chosen.
TEST(ValueWire, DecodingKeepsTheKind) {
  const auto zero = decode_hex<sdk::Value>("2000");
  EXPECT_EQ(zero.value_case(), sdk::Value::kInt32Value);
  const auto no_text = decode_hex<sdk::Value>("0a00");
  EXPECT_EQ(no_text.value_case(), sdk::Value::kStringValue);
  EXPECT_EQ(decode_hex<sdk::Value>("").value_case(), sdk::Value::VALUE_NOT_SET);
}

// 2005 sets int32 to 5, then 0a0178 sets string "x", and the later member replaces the earlier.
// The two hashmap fields merge: "a" is overwritten to "2" and "b" is added, which is compared with
// values_equal.
TEST(ValueWire, LastMemberWinsAndHashmapsMerge) {
  const auto text = decode_hex<sdk::Value>("2005 0a0178");
  ASSERT_EQ(text.value_case(), sdk::Value::kStringValue);
  EXPECT_EQ(text.string_value(), "x");

  const auto merged =
      decode_hex<sdk::Value>("7208 0a06 0a0161 120131  7210 0a06 0a0161 120132 0a06 0a0162 120133");
  sdk::Value want;
  auto& map = *want.mutable_hashmap_value()->mutable_value();
  map["a"] = "2";
  map["b"] = "3";
  EXPECT_TRUE(values_equal(merged, want)) << merged.DebugString();
}

// 78 is field 15 as a varint and 8201 is key 130, field 16 length-delimited, so neither is a Value
// member. MapWrapper likewise skips fields 2 and 3 and keeps an empty map.
TEST(ValueWire, UndeclaredFieldsAreSkipped) {
  EXPECT_EQ(decode_hex<sdk::Value>("7801 8201 00").value_case(), sdk::Value::VALUE_NOT_SET);
  EXPECT_TRUE(decode_hex<sdk::MapWrapper>("1001 1a0161").value().empty());
}

// 50 puts field 10 (double) under the varint type. Both this and the bad UTF-8 report the oneof
// name "value", not the member's name. The last two inputs end before the 8 or 4 bytes their fixed
// types need.
TEST(ValueWire, FaultsNameTheValueChoice) {
  const auto wrong_wire_type = decode<sdk::Value>(from_hex("5001"));
  ASSERT_FALSE(wrong_wire_type);
  EXPECT_EQ(wrong_wire_type.error().context, (Context{{"Value", "value"}}));
  const auto bad_text = decode<sdk::Value>(from_hex("0a01ff"));
  ASSERT_FALSE(bad_text);
  EXPECT_EQ(bad_text.error().context, (Context{{"Value", "value"}}));
  EXPECT_FALSE(decode<sdk::Value>(from_hex("51 000000")));
  EXPECT_FALSE(decode<sdk::Value>(from_hex("5d 0000")));
}

// A vars entry leaves out an empty key and a Value with no member, giving 1200. An int32 0
// variable is 7 bytes: key 0a0178 and value 12022000. The NaN case keeps its bits: the entry is
// 120b holding value 1209 and the eight double bytes.
TEST(ExpWire, VariablesCarryTheirValueUnlessItHasNoKind) {
  using E = sdk::Exp;
  const WireCase k_cases[] = {
      {"empty", record<E>([](E&) {}), ""},
      {"nameless empty variable", record<E>([](E& e) { (*e.mutable_vars())[""]; }), "1200"},
      {"int32 0 variable",
       record<E>([](E& e) { (*e.mutable_vars())["x"].set_int32_value(0); }),
       "1207 0a0178 12022000"},
      {"text and empty string variable",
       record<E>([](E& e) {
         e.set_exp("a");
         (*e.mutable_vars())["y"].set_string_value("");
       }),
       "0a0161 1207 0a0179 12020a00"},
  };
  for (const auto& c : k_cases) expect_wire(c);

  sdk::Exp nan;
  (*nan.mutable_vars())[""].set_double_value(std::numeric_limits<double>::quiet_NaN());
  EXPECT_EQ(to_hex(encode(nan)), "120b" "1209" "51000000000000f87f");
}

// public_key (field 3, key 1a) and expression (field 2, key 12) are written whenever set, even
// empty. After decoding, has_public_key follows whether the key bytes were there.
TEST(QueryRequestWire, OptionalFieldsAreWrittenWhenSet) {
  using Q = sdk::QueryRequest;
  const WireCase k_cases[] = {
      {"empty", record<Q>([](Q&) {}), ""},
      {"empty public key", record<Q>([](Q& q) { q.set_public_key(""); }), "1a00"},
      {"empty expression", record<Q>([](Q& q) { q.mutable_expression(); }), "1200"},
  };
  for (const auto& c : k_cases) expect_wire(c);
  EXPECT_TRUE(decode_hex<sdk::QueryRequest>("1a00").has_public_key());
  EXPECT_FALSE(decode_hex<sdk::QueryRequest>("").has_public_key());
}

// In update, 121c is operations with 28 bytes and 121a is update_document with 26 bytes:
// collection 7 + primary_key 5 + document 4 + field_mask 8 + merge_repeated 2. An Operation with
// no member and an empty index_metadata are still written as zero-length entries, because they are
// list elements.
TEST(DocumentOperationsWire, Operations) {
  using D = sdk::DocumentOperations;
  const WireCase k_cases[] = {
      {"update",
       record<D>([](D& d) {
         auto* update = d.add_operations()->mutable_update_document();
         update->set_collection("roles");
         update->mutable_primary_key()->set_bytes_value("\x01");
         update->set_document("\x08\x01");
         update->mutable_field_mask()->add_paths("name");
         update->set_merge_repeated(true);
       }),
       "121c 121a 0a05726f6c6573 12036a0101 1a020801 2206 0a046e616d65 2801"},
      {"insert index read back",
       record<D>([](D& d) {
         auto* index = d.add_operations()->mutable_insert_index();
         index->set_collection("c");
         index->set_path("p");
       }),
       "1208 2a06 0a0163 120170"},
      {"operation with no member", record<D>([](D& d) { d.add_operations(); }), "1200"},
      {"collection with index",
       record<D>([](D& d) {
         auto* metadata = d.add_operations()->mutable_insert_collection();
         metadata->set_name("n");
         metadata->add_index_metadata()->add_path("a");
         metadata->add_index_metadata();
       }),
       "120c 220a 0a016e 2203 0a0161 2200"},
  };
  for (const auto& c : k_cases) expect_wire(c);
}

// Field 1 length-delimited, field 9 as a varint and field 3 are all undeclared here; operations is
// field 2. Everything is skipped.
TEST(DocumentOperationsWire, UnknownFieldsLeaveAnEmptyList) {
  EXPECT_EQ(decode_hex<sdk::DocumentOperations>("0a00 4801 1a0161").operations_size(), 0);
}

// operations (5 bytes) holds insert_document (3 bytes), which holds collection 0xff. The context
// runs from the innermost field outward.
TEST(DocumentOperationsWire, FaultInsideAnInsertNamesEveryLevel) {
  const auto bad = decode<sdk::DocumentOperations>(from_hex("1205 0a03 0a01ff"));
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().context, (Context{{"InsertDocument", "collection"},
                                          {"Operation", "operation"},
                                          {"DocumentOperations", "operations"}}));
}

}  // namespace
}  // namespace qel::protos
