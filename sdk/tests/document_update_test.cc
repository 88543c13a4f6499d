// Field-mask updates and the document builder: the mask each chain of setters records, and the
// exact operations sent.

#include "sdk/src/collections/document_update.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "codecs/src/hex.h"
#include "protos/src/codec.h"
#include "sdk/src/collections/document_builder.h"
#include "sdk/src/collections/resource_id.h"
#include "sdk/tests/client_test_support.h"

namespace qel::test_support {
namespace {

// Sixteen fixed bytes used as a resource id. k_uuid_bytes holds the same bytes as a string, which
// is the form the encoded documents carry.
const Uuid k_uuid = {0xa0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
const std::string k_uuid_bytes(k_uuid.begin(), k_uuid.end());

// mask builds an update and returns its recorded mask, which the test compares with want.
struct MaskCase {
  std::string_view name;
  std::function<std::vector<std::string>()> mask;
  std::vector<std::string> want;
};

// Each case runs its own chain of setters on a fresh update. A field that is set again keeps its
// first place, so the mask lists each field once in the order it was first set, and new_ alone
// records no fields.
TEST(DocumentUpdate, MasksNameEachChangedFieldOnceInOrderOfFirstChange) {
  const MaskCase cases[] = {
      {"new", [] { return DocumentUpdate<sdk::RoleBinding>::new_(k_uuid).mask; }, {}},
      {"description then name",
       [] {
         auto u = DocumentUpdate<sdk::RoleBinding>::new_(k_uuid);
         u.description("d").name("n");
         return u.mask;
       },
       {"description", "name"}},
      {"name twice, subjects twice",
       [] {
         auto u = DocumentUpdate<sdk::RoleBinding>::new_(k_uuid);
         u.name("a").subjects({"s1"}).name("b").subjects({"s2"});
         return u.mask;
       },
       {"name", "subjects"}},
      {"every role-binding setter",
       [] {
         auto u = DocumentUpdate<sdk::RoleBinding>::new_(k_uuid);
         // Setting a value equal to the default, such as empty text, still adds the field to the
         // mask.
         u.attributes({}).labels({}).expires_at(1).description("").owner("").expressions({});
         u.subjects({}).role("").name("");
         return u.mask;
       },
       {"attributes", "labels", "expires_at", "description", "owner", "expressions", "subjects",
        "role", "name"}},
      {"every role setter",
       [] {
         auto u = DocumentUpdate<sdk::Role>::new_(k_uuid);
         u.labels({}).rules({}).description("").name("").owner("");
         return u.mask;
       },
       {"labels", "rules", "description", "name", "owner"}},
      {"every bank setter",
       [] {
         auto u = DocumentUpdate<sdk::model::Bank>::new_(k_uuid);
         u.bic_swift_code("").description("").logo_url("").endpoint("").country_code("");
         u.status(sdk::model::Bank::SUSPENDED).accounts(std::vector<sdk::model::BankAccountRef>{});
         u.display_name("").short_name("").owner("");
         return u.mask;
       },
       {"bic_swift_code", "description", "logo_url", "endpoint", "country_code", "status",
        "accounts", "display_name", "short_name", "owner"}},
      {"every account-set setter",
       [] {
         auto u = DocumentUpdate<sdk::model::AccountSet>::new_(k_uuid);
         u.accounts(std::vector<AccountId>{}).owner("");
         return u.mask;
       },
       {"accounts", "owner"}},
      {"every account-metadata setter",
       [] {
         auto u = DocumentUpdate<sdk::model::AccountMetadata>::new_(k_uuid);
         u.issuer_bank_id("").dti("").isin("").public_name("").name("").profile_image_url("");
         u.owner("");
         return u.mask;
       },
       {"issuer_bank_id", "dti", "isin", "public_name", "name", "profile_image_url", "owner"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.mask(), c.want);
  }
}

// Scalar setters overwrite, list setters append to what earlier calls set, and map setters merge
// key by key with later values winning. new_ puts the id into the document.
TEST(DocumentUpdate, SettersReplaceAppendOrMerge) {
  auto binding = DocumentUpdate<sdk::RoleBinding>::new_(k_uuid);
  binding.name("first").name("second").subjects({"a"}).subjects({"b", "c"});
  binding.labels({{"k", "1"}, {"j", "x"}}).labels({{"k", "2"}});
  EXPECT_EQ(binding.document.name(), "second");
  EXPECT_EQ(std::vector<std::string>(binding.document.subjects().begin(),
                                     binding.document.subjects().end()),
            (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(binding.document.labels().at("k"), "2");
  EXPECT_EQ(binding.document.labels().at("j"), "x");
  EXPECT_EQ(binding.document.id(), k_uuid_bytes);

  // Passing nullopt removes the field from the document but still records expires_at in the mask.
  binding.expires_at(5).expires_at(std::nullopt);
  EXPECT_FALSE(binding.document.has_expires_at());
  EXPECT_EQ(binding.mask.back(), "expires_at");

  // An id built from arbitrary bytes is stored as given, even when it is longer than 16 bytes.
  auto set = DocumentUpdate<sdk::model::AccountSet>::new_(ResourceId::from_bytes("long-id"));
  set.accounts({account(k_leaf), account(k_root1)});
  ASSERT_EQ(set.document.accounts_size(), 2);
  EXPECT_EQ(set.document.accounts(0), k_leaf);
  EXPECT_EQ(set.document.accounts(1), k_root1);
  EXPECT_EQ(set.document.id(), "long-id");
}

// Builds the expected encoding of one update operation under field 2. It holds the collection name
// in field 1, the id nested in field 13 of field 2, the encoded document in field 3, the mask in
// field 4, and the merge flag as 1 or 0 in field 5.
std::string update_operation(std::string_view collection, std::string_view id,
                             std::string_view document, std::string_view mask, bool merge) {
  return pb::msg(2, pb::str(1, collection) + pb::msg(2, pb::str(13, id)) + pb::str(3, document) +
                        pb::msg(4, mask) + pb::u64(5, merge ? 1 : 0));
}

// A fresh update sends a document holding only its id, an empty mask and merge off. The collection
// name comes from the document type, here banks.
TEST(DocumentUpdate, Operations) {
  auto fresh = DocumentUpdate<sdk::model::Bank>::new_(k_uuid);
  EXPECT_EQ(
      encode_hex(protos::encode(fresh.operation())),
      encode_hex(update_operation("banks", k_uuid_bytes, pb::str(1, k_uuid_bytes), "", false)));

  auto binding = DocumentUpdate<sdk::RoleBinding>::new_(k_uuid);
  // The mask lists expires_at even though the document has no expiry field, and the description
  // goes in field 11. merge_repeated sets the final flag to 1.
  binding.expires_at(std::nullopt).description("d");
  binding.merge_repeated = true;
  auto operation = binding.operation();
  EXPECT_EQ(encode_hex(protos::encode(operation)),
            encode_hex(update_operation(
                "role-bindings", k_uuid_bytes, pb::str(1, k_uuid_bytes) + pb::str(11, "d"),
                pb::str(1, "expires_at") + pb::str(1, "description"), true)));
  // Calling operation() a second time yields the same bytes, so building the operation neither
  // consumes nor changes the update.
  EXPECT_EQ(protos::encode(binding.operation()), protos::encode(operation));  // read only
}

// The builder keeps inserts, updates, deletes and ready operations in one list in call order. Each
// is wrapped as field 2 of the result, and within it an insert is field 1, an update field 2 and a
// delete field 3.
TEST(DocumentBuilder, OperationsGoOutInTheOrderAdded) {
  sdk::model::AccountMetadata metadata;
  metadata.set_name("m");
  auto update = DocumentUpdate<sdk::model::AccountMetadata>::new_(k_uuid);
  update.isin("US0");
  sdk::Operation ready;
  ready.mutable_delete_document()->set_collection("custom");

  DocumentBuilder builder;
  // delete_custom takes a collection enum and a byte id, and insert_operation appends an operation
  // exactly as given.
  builder.insert(metadata)
      .update(update)
      .delete_custom(protos::Collection::AccountSets, k_uuid_bytes)
      .delete_custom(protos::Collection::Roles, "a longer byte id")
      .insert_operation(ready);
  auto operations = protos::encode(to_document_operations(std::move(builder)));

  // In an AccountMetadata document the id is field 12 and the name field 10, unlike field 1 for
  // the ids of Bank and RoleBinding. The ready delete carries only its collection name.
  std::string want =
      pb::msg(2, pb::msg(1, pb::str(1, "account-metadata") + pb::str(3, pb::str(10, "m")))) +
      pb::msg(2, update_operation("account-metadata", k_uuid_bytes,
                                  pb::str(12, k_uuid_bytes) + pb::str(13, "US0"),
                                  pb::str(1, "isin"), false)) +
      pb::msg(2, pb::msg(3, pb::str(1, "account-sets") + pb::msg(2, pb::str(13, k_uuid_bytes)))) +
      pb::msg(2, pb::msg(3, pb::str(1, "roles") + pb::msg(2, pb::str(13, "a longer byte id")))) +
      pb::msg(2, pb::msg(3, pb::str(1, "custom")));
  EXPECT_EQ(encode_hex(operations), encode_hex(want));
}

}  // namespace
}  // namespace qel::test_support
