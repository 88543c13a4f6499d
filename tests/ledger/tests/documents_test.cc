/*
 * Tests the test ledger's document operations, each submitted as a transaction: inserts,
 * field-masked updates, deletes and creation of collections. A list of operations takes effect
 * entirely or not at all, and a refused list also takes back any collection it created. The
 * DocumentsTest fixture's submit returns the transaction's error code, which the tests expect to
 * be -1 for an accepted list. It returns -2 when the call itself fails.
 */
#include <gtest/gtest.h>

#include "protos/src/codec.h"
#include "protos/src/delete.h"
#include "protos/src/insert.h"
#include "protos/src/new_collection.h"
#include "sdk/rbac.pb.h"
#include "tests/ledger/tests/ledger_client.h"
#include "tests/ledger/tests/role_document.h"

namespace qel::test_support {
namespace {

using sdk::transaction::TransactionError;

sdk::transaction::TransactionData documents(std::initializer_list<sdk::Operation> operations) {
  sdk::transaction::TransactionData data;
  // Operations are copied in the given order, and the ledger applies them in that order.
  for (const auto& operation : operations) *data.mutable_document_operations()->add_operations() = operation;
  return data;
}

// An update of role `id` that sets its name alone.
sdk::Operation rename_role(const std::string& id, const std::string& name) {
  sdk::Operation update;
  auto* change = update.mutable_update_document();
  change->set_collection("roles");
  change->mutable_primary_key()->set_bytes_value(id);
  // The whole role is encoded with an empty id, but the field mask limits the change to its name,
  // so the description and labels stay.
  change->set_document(protos::encode(role("", name)));
  change->mutable_field_mask()->add_paths("name");
  return update;
}

class DocumentsTest : public ::testing::Test {
 protected:
  protos::CallResult<sdk::Role> get_role(const std::string& id) {
    sdk::GetRoleRequest request;
    request.set_id(id);
    return client.query.get_role(client.signer.envelope(request));
  }

  int submit(std::initializer_list<sdk::Operation> operations) {
    auto response = client.submit(documents(operations));
    EXPECT_TRUE(response) << response.error().error_message();
    // -2 marks a failed call, distinct from -1 and from every TransactionError code.
    return response ? error_code(*response) : -2;
  }

  TestLedger ledger;
  LedgerClient client{ledger};
};

TEST_F(DocumentsTest, InsertedDocumentIsFoundAndRefusedAsExisting) {
  EXPECT_EQ(submit({protos::insert(role("role-id-0000001", "admin"))}), -1);
  auto found = get_role("role-id-0000001");
  ASSERT_TRUE(found) << found.error().error_message();
  EXPECT_EQ(found->name(), "admin");

  // The same key inserted again is refused, and the stored document keeps its first name.
  auto again = client.submit(documents({protos::insert(role("role-id-0000001", "other"))}));
  ASSERT_TRUE(again);
  EXPECT_EQ(error_code(*again), TransactionError::ALREADY_EXISTS);
  EXPECT_EQ(again->error().message(), "document already exists");
  EXPECT_EQ(get_role("role-id-0000001")->name(), "admin");

  auto missing = get_role("no-such-role");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().error_code(), grpc::StatusCode::NOT_FOUND);
  EXPECT_EQ(missing.error().error_message(), "role not found");
}

TEST_F(DocumentsTest, UpdateAndDeleteByPrimaryKey) {
  sdk::Role stored = role("r1", "first");
  stored.set_description("kept");
  (*stored.mutable_labels())["team"] = "a";
  ASSERT_EQ(submit({protos::insert(stored)}), -1);

  sdk::Operation update = rename_role("r1", "renamed");
  ASSERT_EQ(submit({update}), -1);
  auto updated = get_role("r1");
  ASSERT_TRUE(updated);
  EXPECT_EQ(updated->name(), "renamed");
  EXPECT_EQ(updated->description(), "kept");
  EXPECT_EQ(updated->labels().at("team"), "a");

  auto* change = update.mutable_update_document();
  // A mask naming an unknown field is refused BAD_REQUEST, and so is one naming the key field. An
  // update of a key that is not stored gives NOT_FOUND.
  change->mutable_field_mask()->set_paths(0, "no_such_field");
  EXPECT_EQ(submit({update}), TransactionError::BAD_REQUEST);
  change->mutable_field_mask()->set_paths(0, "id");
  EXPECT_EQ(submit({update}), TransactionError::BAD_REQUEST);  // the key stays as it is
  change->mutable_primary_key()->set_bytes_value("r2");
  EXPECT_EQ(submit({update}), TransactionError::NOT_FOUND);

  EXPECT_EQ(submit({protos::delete_<sdk::Role>("r1")}), -1);
  EXPECT_FALSE(get_role("r1"));
  // Deleting an already deleted key gives NOT_FOUND.
  EXPECT_EQ(submit({protos::delete_<sdk::Role>("r1")}), TransactionError::NOT_FOUND);
}

TEST_F(DocumentsTest, OperationsApplyTogetherOrNotAtAll) {
  // The insert before the failing delete is taken back, so r1 is never stored.
  EXPECT_EQ(submit({protos::insert(role("r1", "one")), protos::delete_<sdk::Role>("missing")}),
            TransactionError::NOT_FOUND);
  EXPECT_FALSE(get_role("r1"));
  // Two inserts of one key in the same list fail together, and neither remains.
  EXPECT_EQ(submit({protos::insert(role("r1", "one")), protos::insert(role("r1", "two"))}),
            TransactionError::ALREADY_EXISTS);
  EXPECT_FALSE(get_role("r1"));
}

TEST_F(DocumentsTest, RefusedListTakesBackUpdatesDeletesAndCollections) {
  ASSERT_EQ(submit({protos::insert(role("r1", "one")), protos::insert(role("r2", "two"))}), -1);
  const sdk::Operation update = rename_role("r1", "renamed");
  sdk::transaction::SettlementCycle cycle;
  cycle.set_cycle_id("c1");
  sdk::Operation insert_cycle;
  insert_cycle.mutable_insert_document()->set_collection("cycles");
  insert_cycle.mutable_insert_document()->set_document(protos::encode(cycle));
  const auto cycles = protos::new_collection("cycles", "qel.sdk.transaction.SettlementCycle", {});

  // Only the final delete of r2 fails. The rename, the first delete, the new collection, its
  // document and r3 are all taken back.
  EXPECT_EQ(submit({update, protos::delete_<sdk::Role>("r2"), cycles, insert_cycle,
                    protos::insert(role("r3", "three")), protos::delete_<sdk::Role>("r2")}),
            TransactionError::NOT_FOUND);
  EXPECT_EQ(get_role("r1")->name(), "one");
  EXPECT_EQ(get_role("r2")->name(), "two");
  EXPECT_FALSE(get_role("r3"));
  EXPECT_EQ(submit({cycles, insert_cycle}), -1);  // neither the collection nor its document stayed
}

TEST_F(DocumentsTest, CollectionsAreCreatedFromTheirDescriptorSet) {
  const auto cycles = protos::new_collection("cycles", "qel.sdk.transaction.SettlementCycle", {});
  EXPECT_EQ(submit({cycles}), -1);
  EXPECT_EQ(submit({cycles}), TransactionError::ALREADY_EXISTS);
  // roles already exists as a standard collection. A type name the descriptor set lacks is refused
  // BAD_REQUEST.
  EXPECT_EQ(submit({protos::new_collection("roles", "qel.sdk.Role", {})}), TransactionError::ALREADY_EXISTS);
  EXPECT_EQ(submit({protos::new_collection("odd", "qel.sdk.NoSuchRecord", {})}), TransactionError::BAD_REQUEST);

  sdk::transaction::SettlementCycle cycle;
  cycle.set_cycle_id("c1");
  sdk::Operation insert;
  insert.mutable_insert_document()->set_collection("cycles");
  insert.mutable_insert_document()->set_document(protos::encode(cycle));
  EXPECT_EQ(submit({insert}), -1);
  EXPECT_EQ(submit({insert}), TransactionError::ALREADY_EXISTS);

  insert.mutable_insert_document()->set_collection("nowhere");
  // Inserting into a collection that does not exist is refused NOT_FOUND.
  EXPECT_EQ(submit({insert}), TransactionError::NOT_FOUND);
  insert.mutable_insert_document()->set_collection("cycles");
  insert.mutable_insert_document()->set_document(std::string("\x0a\x05", 2));  // truncated field
  EXPECT_EQ(submit({insert}), TransactionError::BAD_REQUEST);
}

TEST(DocumentsWithoutStandardCollections, InsertNeedsTheCollection) {
  // Without standard collections, roles is missing until a new_collection operation creates it.
  // After that, the same insert is accepted.
  TestLedger ledger(TestLedgerOptions{.standard_collections = false});
  LedgerClient client(ledger);
  auto refused = client.submit(documents({protos::insert(role("r1", "one"))}));
  EXPECT_EQ(error_code(*refused), TransactionError::NOT_FOUND);
  EXPECT_EQ(refused->error().message(), "collection not found: roles");
  ASSERT_FALSE(client.submit(documents({protos::new_collection("roles", "qel.sdk.Role", {})}))->has_error());
  EXPECT_FALSE(client.submit(documents({protos::insert(role("r1", "one"))}))->has_error());
}

}  // namespace
}  // namespace qel::test_support
