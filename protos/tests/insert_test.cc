/*
 * Tests insert, which wraps a typed record as an Operation: insert_document gets the record type's
 * collection name and pack(record) as its document. It also tests insert_packed, which takes a
 * run-time Collection and already-packed bytes.
 */
#include "protos/src/insert.h"

#include <string>

#include <gtest/gtest.h>

#include "protos/src/codec.h"
#include "tests/support/hex_bytes.h"

namespace qel::protos {
namespace {

using qel::test_support::to_hex;

// A default record packs to no bytes, so document is left out. 0a07 is insert_document (field 1)
// with 7 bytes: collection 0a05 plus "roles".
TEST(Insert, DefaultDocumentCarriesOnlyTheCollection) {
  const auto operation = insert(sdk::Role());
  ASSERT_TRUE(operation.has_insert_document());
  EXPECT_EQ(operation.insert_document().collection(), "roles");
  EXPECT_EQ(operation.insert_document().document(), "");
  // insert_document (1) { collection (1) "roles" }
  EXPECT_EQ(to_hex(encode(operation)), "0a07" "0a05" "726f6c6573");
}

// Each 32-digit run of '1' or '2' is the hex of sixteen 0x11 or 0x22 bytes. The expected hex shows
// owner (0a), both duplicate accounts kept (12 each) and the id set by set_id as field 7 (3a).
TEST(Insert, DocumentIsThePackedRecord) {
  sdk::model::AccountSet set;
  set.set_owner("k");
  set.add_accounts(std::string(16, '\x11'));
  set.add_accounts(std::string(16, '\x11'));
  set_id(set, std::string(16, '\x22'));
  const std::string packed = pack(set);

  const auto operation = insert(set);
  ASSERT_TRUE(operation.has_insert_document());
  EXPECT_EQ(operation.insert_document().collection(), "account-sets");
  EXPECT_EQ(operation.insert_document().document(), packed);
  EXPECT_EQ(to_hex(packed), "0a016b" "1210" + std::string(32, '1') + "1210" +
                                std::string(32, '1') + "3a10" + std::string(32, '2'));
}

// Each record type maps to its fixed collection name, even for a default record.
TEST(Insert, EachTypeGoesToItsCollection) {
  EXPECT_EQ(insert(sdk::RoleBinding()).insert_document().collection(), "role-bindings");
  EXPECT_EQ(insert(sdk::model::AccountMetadata()).insert_document().collection(),
            "account-metadata");
  EXPECT_EQ(insert(sdk::model::Bank()).insert_document().collection(), "banks");
}

// The given bytes are copied as document (field 3, key 1a) without change. 0a0b = 7 bytes of
// collection plus 4 of document.
TEST(Insert, PackedBytesForARunTimeCollection) {
  const auto operation = insert_packed(Collection::Locks, "\x08\x01");
  EXPECT_EQ(to_hex(encode(operation)), "0a0b" "0a056c6f636b73" "1a020801");
}

}  // namespace
}  // namespace qel::protos
