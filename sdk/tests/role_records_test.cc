// Roles and role bindings: typed ids and keys, everything else as received.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "sdk/src/types/convert_list.h"
#include "sdk/src/types/role.h"
#include "sdk/src/types/role_binding.h"

namespace qel {
namespace {

// Checks that try_from chooses the id form by length: 12 bytes stay hex, 16 bytes make a UUID, and
// a cleared id becomes the default ResourceId. The owner is never set and prints as empty.
// created_by keeps its raw bytes, and rules, timestamps, the immutable flag and labels are copied
// as received.
TEST(RoleTest, IdsByLengthAndEverythingElseUnchanged) {
  sdk::Role wire;
  wire.set_id(std::string(12, '\x0c'));
  wire.set_name("admin");
  wire.add_rules()->set_collection("banks");
  wire.add_rules()->set_collection("roles");
  wire.set_created_at(5);
  wire.set_updated_at(6);
  wire.set_created_by("me");
  wire.set_immutable(true);
  (*wire.mutable_labels())["team"] = "ops";
  auto role = Role::try_from(wire);
  ASSERT_TRUE(role.has_value());
  EXPECT_FALSE(role->id.is_uuid());
  EXPECT_EQ(role->id.to_vec(), std::string(12, '\x0c'));
  EXPECT_EQ(role->owner.to_string(), "");
  EXPECT_EQ(role->created_by.bytes, "me");
  ASSERT_EQ(role->rules.size(), 2u);
  EXPECT_EQ(role->rules[1].collection(), "roles");
  EXPECT_EQ(role->created_at, 5u);
  EXPECT_TRUE(role->immutable);
  EXPECT_EQ(role->labels.at("team"), "ops");

  wire.set_id(std::string(16, '\x01'));
  EXPECT_TRUE(Role::try_from(wire)->id.is_uuid());
  wire.clear_id();
  EXPECT_EQ(Role::try_from(wire)->id, ResourceId());
}

// An unset role becomes the default ResourceId. expires_at is nullopt until the field is set, and
// an explicit 0 gives an engaged optional holding 0, so presence rather than value decides.
// try_from_list converts every element, including a default message, and an empty list gives an
// empty result.
TEST(RoleBindingTest, ExpiryPresenceAndListsKept) {
  sdk::RoleBinding wire;
  wire.set_id(std::string(16, '\x02'));
  wire.add_subjects("k1");
  wire.add_subjects("k2");
  wire.add_expressions()->set_collection("banks");
  auto* attribute = wire.add_attributes();
  attribute->set_name("tier");
  attribute->mutable_value()->set_uint_value(3);
  auto binding = RoleBinding::try_from(wire);
  ASSERT_TRUE(binding.has_value());
  EXPECT_EQ(binding->role, ResourceId());
  EXPECT_EQ(binding->subjects, (std::vector<std::string>{"k1", "k2"}));
  EXPECT_EQ(binding->expressions.at(0).collection(), "banks");
  EXPECT_EQ(binding->attributes.at(0).value().uint_value(), 3u);
  EXPECT_EQ(binding->expires_at, std::nullopt);

  wire.set_expires_at(0);
  EXPECT_EQ(RoleBinding::try_from(wire)->expires_at, std::optional<std::uint64_t>(0));

  std::vector<sdk::RoleBinding> list{wire, sdk::RoleBinding()};
  auto converted = try_from_list<RoleBinding>(list);
  ASSERT_TRUE(converted.has_value());
  EXPECT_EQ(converted->size(), 2u);
  EXPECT_TRUE(try_from_list<RoleBinding>(std::vector<sdk::RoleBinding>{})->empty());
}

}  // namespace
}  // namespace qel
