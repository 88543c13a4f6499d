/*
 * Tests delete_, which builds an Operation whose delete_document holds the collection's name and
 * the id as a Value bytes_value primary key. It covers the typed template form and the form taking
 * a run-time Collection.
 */
#include "protos/src/delete.h"

#include <string>

#include <gtest/gtest.h>

#include "protos/src/codec.h"
#include "tests/support/hex_bytes.h"

namespace qel::protos {
namespace {

using qel::test_support::from_hex;
using qel::test_support::to_hex;

// Sixteen bytes written as hex.
const std::string k_id_hex = "00112233445566778899aabbccddeeff";

TEST(Delete, RoleWithSixteenByteId) {
  const auto operation = delete_<sdk::Role>(from_hex(k_id_hex));
  ASSERT_TRUE(operation.has_delete_document());
  EXPECT_EQ(operation.delete_document().collection(), "roles");
  // 0x6a is field 13 length-delimited, and 0x10 is the id's length of 16.
  EXPECT_EQ(to_hex(encode(operation.delete_document().primary_key())), "6a10" + k_id_hex);
  // delete_document (3) { collection (1) "roles", primary_key (2) { bytes_value (13) id } }
  EXPECT_EQ(to_hex(encode(operation)), "1a1b" "0a05726f6c6573" "1212" "6a10" + k_id_hex);
}

// An empty id still sets bytes_value, so the key is written as 6a00. The delete_document length
// 0x0b is 7 + 4.
TEST(Delete, EmptyIdStillWritesThePrimaryKey) {
  const auto operation = delete_<sdk::model::Bank>("");
  ASSERT_TRUE(operation.delete_document().primary_key().has_bytes_value());
  EXPECT_EQ(to_hex(encode(operation.delete_document().primary_key())), "6a00");
  EXPECT_EQ(to_hex(encode(operation)), "1a0b" "0a0562616e6b73" "1202" "6a00");
}

// The two overloads must give the same bytes and the same collection name for a record type and
// its Collection value.
TEST(Delete, TypedAndRunTimeCollectionsAgree) {
  const std::string id = from_hex(k_id_hex);
  EXPECT_EQ(encode(delete_<sdk::RoleBinding>(id)), encode(delete_(Collection::RoleBindings, id)));
  EXPECT_EQ(encode(delete_<sdk::model::AccountSet>(id)),
            encode(delete_(Collection::AccountSets, id)));
  EXPECT_EQ(delete_<sdk::model::AccountMetadata>(id).delete_document().collection(),
            "account-metadata");
  EXPECT_EQ(delete_(Collection::SettlementCycles, id).delete_document().collection(),
            "settlement-cycles");
}

}  // namespace
}  // namespace qel::protos
