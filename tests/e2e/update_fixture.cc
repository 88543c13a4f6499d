/*
 * Seeds the ledger with a role, a role binding, account metadata, an account set and a bank in one
 * batch of insert operations, all keyed by the fixed UUIDs converted to 16 bytes. Tests then read
 * back what the ledger recorded: last_operation takes the single operation of the last payload,
 * and last_document decodes that operation's partial document. The explicit instantiations let the
 * test files use last_document for exactly these five document types.
 */
#include "tests/e2e/update_fixture.h"

#include "protos/src/codec.h"
#include "protos/src/insert.h"
#include "sdk/model/model.pb.h"
#include "codecs/src/uuid.h"

namespace qel::test_support {
namespace {

// On a parse failure the test is marked failed and the id becomes empty, so construction goes on.
std::string bytes_of(const char* uuid) {
  auto parsed = parse_uuid(uuid);
  EXPECT_TRUE(parsed.has_value());
  return parsed ? std::string(parsed->begin(), parsed->end()) : std::string();
}

}  // namespace

UpdateE2e::UpdateE2e()
    : role_bytes(bytes_of(k_role)),
      binding_bytes(bytes_of(k_binding)),
      metadata_bytes(bytes_of(k_metadata)),
      set_bytes(bytes_of(k_set)),
      bank_bytes(bytes_of(k_bank)) {
  sdk::Role role;
  role.set_id(role_bytes);
  role.set_name("auditors");
  auto* rule = role.add_rules();
  rule->set_collection("roles");
  rule->add_permissions("Read");
  sdk::RoleBinding binding;
  binding.set_id(binding_bytes);
  binding.set_role(role_bytes);
  // The subjects member has a default initializer, so it is filled before this constructor body
  // runs.
  for (const auto& subject : subjects) binding.add_subjects(subject);
  sdk::model::AccountMetadata metadata;
  metadata.set_id(metadata_bytes);
  metadata.set_name("Alice");
  sdk::model::AccountSet set;
  set.set_id(set_bytes);
  sdk::model::Bank bank;
  bank.set_id(bank_bytes);
  bank.set_short_name("First");
  bank.add_accounts()->set_account_id(std::string("\x0a", 1));
  sdk::DocumentOperations operations;
  *operations.add_operations() = protos::insert(role);
  *operations.add_operations() = protos::insert(binding);
  *operations.add_operations() = protos::insert(metadata);
  *operations.add_operations() = protos::insert(set);
  *operations.add_operations() = protos::insert(bank);
  // A seeding failure is recorded with EXPECT only, so the tests still run and then fail on the
  // missing documents.
  EXPECT_TRUE(ledger.seed_documents(operations).has_value());
}

std::vector<std::string> mask_of(const sdk::Operation& operation) {
  const auto& paths = operation.update_document().field_mask().paths();
  return std::vector<std::string>(paths.begin(), paths.end());
}

sdk::Operation UpdateE2e::last_operation() const {
  const auto operations = last_payload().data().document_operations().operations();
  EXPECT_EQ(operations.size(), 1);
  // With more than one operation the first is returned; with none, a default Operation, so field
  // checks fail without indexing out of range.
  return operations.empty() ? sdk::Operation() : operations[0];
}

template <class T>
T UpdateE2e::last_document() const {
  // A document that fails to decode yields a default T, so field comparisons fail rather than
  // abort.
  return protos::decode<T>(last_operation().update_document().document()).value_or(T());
}
template sdk::Role UpdateE2e::last_document() const;
template sdk::RoleBinding UpdateE2e::last_document() const;
template sdk::model::AccountMetadata UpdateE2e::last_document() const;
template sdk::model::AccountSet UpdateE2e::last_document() const;
template sdk::model::Bank UpdateE2e::last_document() const;

}  // namespace qel::test_support
