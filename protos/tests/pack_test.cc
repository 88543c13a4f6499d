/*
 * Covers the Pack concept and its helpers: which record types satisfy it, how set_id writes a
 * document's id, which Collection each type maps to through PackTraits, and what pack encodes. A
 * table binds each type to its collection, an instance of the pack_with_id template and the hex
 * key of its id field, so one loop checks all five types.
 */
#include "protos/src/pack.h"

#include <functional>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "tests/support/hex_bytes.h"

namespace qel::protos {
namespace {

using qel::test_support::to_hex;

// Both checks run at compile time; Rule and AccountInfo do not satisfy Pack.
static_assert(Pack<sdk::RoleBinding> && Pack<sdk::Role> && Pack<sdk::model::AccountSet> &&
              Pack<sdk::model::AccountMetadata> && Pack<sdk::model::Bank>);
static_assert(!Pack<sdk::Rule> && !Pack<sdk::model::AccountInfo>);

// set_id on a fresh document of type T with `old_id` then `id`, and the packed bytes.
template <Pack T>
std::string pack_with_id(std::string old_id, std::string id) {
  T document;
  // Setting the id twice shows that set_id replaces the earlier value instead of adding to it.
  set_id(document, std::move(old_id));
  set_id(document, std::move(id));
  return pack(document);
}

struct PackCase {
  std::string_view type;
  Collection collection;
  std::function<std::string(std::string, std::string)> pack_with_id;
  // Hex of the id field's key byte: 0a is field 1, 3a is field 7 and 62 is field 12, all
  // length-delimited.
  std::string_view id_key;
};

const PackCase k_pack_cases[] = {
    {"RoleBinding", Collection::RoleBindings, pack_with_id<sdk::RoleBinding>, "0a"},
    {"Role", Collection::Roles, pack_with_id<sdk::Role>, "0a"},
    {"AccountSet", Collection::AccountSets, pack_with_id<sdk::model::AccountSet>, "3a"},
    {"AccountMetadata", Collection::AccountMetadata,
     pack_with_id<sdk::model::AccountMetadata>, "62"},
    {"Bank", Collection::Banks, pack_with_id<sdk::model::Bank>, "0a"},
};

TEST(Pack, SetIdReplacesTheIdUnderItsOwnField) {
  for (const auto& c : k_pack_cases) {
    SCOPED_TRACE(c.type);
    // The id is built with an explicit length of 3 so its zero byte stays inside the string; the
    // expected bytes are the key, the length 03 and the three id bytes.
    EXPECT_EQ(to_hex(c.pack_with_id("old-id", std::string("\x01\x00\xff", 3))),
              std::string(c.id_key) + "03" + "0100ff");
    // An empty id is a default field, so the packed document leaves it out.
    EXPECT_EQ(c.pack_with_id("old-id", ""), "");
  }
}

TEST(Pack, Collections) {
  EXPECT_EQ(PackTraits<sdk::RoleBinding>::COLLECTION, Collection::RoleBindings);
  EXPECT_EQ(PackTraits<sdk::Role>::COLLECTION, Collection::Roles);
  EXPECT_EQ(PackTraits<sdk::model::AccountSet>::COLLECTION, Collection::AccountSets);
  EXPECT_EQ(PackTraits<sdk::model::AccountMetadata>::COLLECTION, Collection::AccountMetadata);
  EXPECT_EQ(PackTraits<sdk::model::Bank>::COLLECTION, Collection::Banks);
}

TEST(Pack, PacksTheWholeRecordInFieldOrder) {
  sdk::model::Bank bank;
  bank.set_bic_swift_code("X");
  bank.set_status(sdk::model::Bank::PENDING);
  bank.add_accounts();
  bank.set_id("I");
  // Output runs id (field 1), accounts (5), status (6, PENDING is 1), then bic_swift_code (11, key
  // 5a), which is field order whatever the setter order.
  EXPECT_EQ(to_hex(pack(bank)), "0a0149" "2a00" "3001" "5a0158");
}

}  // namespace
}  // namespace qel::protos
