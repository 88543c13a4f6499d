/*
 * Checks the encoding of the access-control records Rule, Role, RoleBinding, Attribute and
 * AttributeValue against hex. It then decodes hex to show what survives: field presence, skipped
 * reserved numbers, enum numbers with no name, map entries in either order, and the record and
 * field chain reported on a fault.
 */
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "protos/src/codec.h"
#include "protos/tests/wire_case.h"
#include "sdk/rbac.pb.h"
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

TEST(RbacWire, Records) {
  using R = sdk::Rule;
  using B = sdk::RoleBinding;
  using A = sdk::Attribute;
  using AV = sdk::Attribute::AttributeValue;
  // The three default records encode to nothing, while optional or chosen fields at zero are still
  // written. In the types map, the U8 entry 3203 0a0178 holds only the key because U8 is the zero
  // value, while STRING (11) adds 100b.
  const WireCase k_cases[] = {
      {"default rule", record<R>([](R&) {}), ""},
      {"default role", record<sdk::Role>([](sdk::Role&) {}), ""},
      {"default role binding", record<B>([](B&) {}), ""},
      {"rule with empty when", record<R>([](R& r) { r.set_when(""); }), "2a00"},
      {"types entry U8", record<R>([](R& r) { (*r.mutable_types())["x"] = sdk::Rule::U8; }),
       "3203 0a0178"},
      {"types entry STRING",
       record<R>([](R& r) { (*r.mutable_types())["x"] = sdk::Rule::STRING; }),
       "3205 0a0178 100b"},
      {"rule fields in order",
       record<R>([](R& r) {
         // Fields come out by number, the reverse of the setter order: effect DENY as 0801,
         // collection (2), instance_keys (3) holding bytes_value under key 6a, when (5) and
         // permissions (7).
         r.add_permissions("Update");
         r.set_when("w");
         r.add_instance_keys()->set_bytes_value("\xaa");
         r.set_collection("c");
         r.set_effect(sdk::Rule::DENY);
       }),
       "0801 120163 1a036a01aa 2a0177 3a06557064617465"},
      {"expires_at 0", record<B>([](B& b) { b.set_expires_at(0); }), "6000"},
      {"role binding fields",
       record<B>([](B& b) {
         // Subjects (field 4) keep the empty entry as 2200, and created_at 1000 becomes e807. The
         // attribute sits under key 72 (field 14), with its value at field 2 holding int_value 2
         // as 1002.
         b.set_id("\x01");
         b.add_subjects("k");
         b.add_subjects("");
         auto* expression = b.add_expressions();
         expression->set_collection("c");
         expression->set_expression("e");
         b.set_is_universal(true);
         b.set_created_at(1000);
         b.set_expires_at(5);
         auto* attribute = b.add_attributes();
         attribute->set_name("a");
         attribute->mutable_value()->set_int_value(2);
       }),
       "0a0101 22016b 2200 2a06 0a0163 120165 3001 40e807 6005 7207 0a0161 12021002"},
      {"role fields",
       record<sdk::Role>([](sdk::Role& r) {
         // Role fields are id (1), name (3), an empty rule at 4 as 2200, immutable (9, key 48),
         // and a labels entry at 10 whose key and value are fields 1 and 2.
         r.set_id("\x01");
         r.set_name("n");
         r.add_rules();
         r.set_immutable(true);
         (*r.mutable_labels())["k"] = "v";
       }),
       "0a0101 1a016e 2200 4801 5206 0a016b 120176"},
      {"attribute uint 0", record<AV>([](AV& v) { v.set_uint_value(0); }), "0800"},
      {"attribute int -1", record<AV>([](AV& v) { v.set_int_value(-1); }),
       "10 ffffffffffffffffff01"},
      {"attribute float 1.5", record<AV>([](AV& v) { v.set_float_value(1.5); }),
       "19 000000000000f83f"},
      {"attribute bool false", record<AV>([](AV& v) { v.set_bool_value(false); }), "2000"},
      {"attribute empty text", record<AV>([](AV& v) { v.set_string_value(""); }), "2a00"},
      {"attribute with present empty value",
       record<A>([](A& a) {
         // Calling mutable_value marks the value present, so it is written as the empty 1200; the
         // next case, without the call, omits it.
         a.set_name("a");
         a.mutable_value();
       }),
       "0a0161 1200"},
      {"attribute without value", record<A>([](A& a) { a.set_name("a"); }), "0a0161"},
  };
  // Each AttributeValue case writes its member even at zero, so the chosen kind survives. int -1
  // takes the ten-byte varint of a negative 64-bit number, and float 1.5 is eight little-endian
  // bytes under wire type 1.
  for (const auto& c : k_cases) expect_wire(c);
}

TEST(RbacWire, PresenceSurvivesDecoding) {
  // An empty when and a zero expires_at still count as present after decoding, while empty input
  // leaves both absent.
  EXPECT_TRUE(decode_hex<sdk::Rule>("2a00").has_when());
  EXPECT_FALSE(decode_hex<sdk::Rule>("").has_when());
  const auto binding = decode_hex<sdk::RoleBinding>("6000");
  EXPECT_TRUE(binding.has_expires_at());
  EXPECT_EQ(binding.expires_at(), 0u);
  EXPECT_FALSE(decode_hex<sdk::RoleBinding>("").has_expires_at());
  EXPECT_TRUE(decode_hex<sdk::Attribute>("1200").has_value());
  EXPECT_FALSE(decode_hex<sdk::Attribute>("0a0161").has_value());
  // The decoded map holds x as U8 although the entry carried no value.
  const auto type = decode_hex<sdk::Rule>("3203 0a0178").types();
  ASSERT_EQ(type.count("x"), 1u);
  EXPECT_EQ(type.at("x"), sdk::Rule::U8);
}

TEST(RbacWire, ReservedFieldFourIsSkipped) {
  // Field 4 arrives as varint, length-delimited, fixed32 and fixed64 in turn; each is skipped and
  // nothing is re-encoded.
  for (const char* hex : {"2005", "2203616263", "25 00000000", "21 0000000000000000"}) {
    SCOPED_TRACE(hex);
    EXPECT_EQ(encode(decode_hex<sdk::Rule>(hex)), "");
  }
  // The descriptor confirms that number 4 and the name verbs are reserved, so no field holds them.
  const auto* rule = sdk::Rule::descriptor();
  EXPECT_TRUE(rule->IsReservedNumber(4));
  EXPECT_TRUE(rule->IsReservedName("verbs"));
  EXPECT_EQ(rule->FindFieldByNumber(4), nullptr);
}

TEST(RbacWire, UnnamedEnumNumbersAreKept) {
  // Effect 7 and a types value of 99 are kept and re-encoded byte for byte.
  const auto rule = decode_hex<sdk::Rule>("0807 3205 0a0178 1063");
  EXPECT_EQ(static_cast<int>(rule.effect()), 7);
  EXPECT_EQ(static_cast<int>(rule.types().at("x")), 99);
  EXPECT_EQ(to_hex(encode(rule)), "0807" "3205" "0a0178" "1063");
}

TEST(RbacWire, LabelsDecodeToTheSameMapInEitherOrder) {
  // Two labels entries under key 6a, given in both orders.
  const auto first = decode_hex<sdk::RoleBinding>("6a06 0a0161 120131 6a06 0a0162 120132");
  const auto second = decode_hex<sdk::RoleBinding>("6a06 0a0162 120132 6a06 0a0161 120131");
  EXPECT_TRUE(google::protobuf::util::MessageDifferencer::Equals(first, second));
  ASSERT_EQ(first.labels().size(), 2u);
  // Map order on encoding is not fixed, so both orders are accepted.
  const std::string encoded = to_hex(encode(first));
  EXPECT_TRUE(encoded == "6a060a0161120131" "6a060a0162120132" ||
              encoded == "6a060a0162120132" "6a060a0161120131")
      << encoded;
}

TEST(RbacWire, VerbHasNoEight) {
  // Verb numbering skips 8, so REVOKE is 9.
  EXPECT_FALSE(sdk::Rule::Verb_IsValid(8));
  EXPECT_EQ(sdk::Rule::Verb_Name(sdk::Rule::REVOKE), "REVOKE");
  EXPECT_EQ(static_cast<int>(sdk::Rule::REVOKE), 9);
}

TEST(RbacWire, FaultsNameRecordAndField) {
  // The byte ff alone is not valid UTF-8 for the string field when.
  const auto when = decode<sdk::Rule>(from_hex("2a01ff"));
  ASSERT_FALSE(when);
  EXPECT_EQ(when.error().context, (Context{{"Rule", "when"}}));
  // float_value (3) sent as a varint inside an attribute of a role binding.
  const auto value = decode<sdk::RoleBinding>(from_hex("7204 1202 1801"));
  ASSERT_FALSE(value);
  // The innermost entry names the oneof value rather than float_value, then each containing record
  // and field follows outward.
  EXPECT_EQ(value.error().context, (Context{{"AttributeValue", "value"},
                                            {"Attribute", "value"},
                                            {"RoleBinding", "attributes"}}));
  // A fixed64 value needs eight bytes, but only two follow.
  EXPECT_FALSE(decode<sdk::Attribute::AttributeValue>(from_hex("19 0000")));
}

}  // namespace
}  // namespace qel::protos
