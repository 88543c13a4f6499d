// Composite reads over the test ledger: conversions on top of the raw reads, transfer
// enhancement, and the account listing that reads one metadata page and then every listed
// account at once, keeping page order.

#include <memory>

#include <gtest/gtest.h>

#include "protos/src/insert.h"
#include "protos/src/service_methods.h"
#include "sdk/src/document_id.h"
#include "sdk/tests/ledger_fixture.h"
#include "tests/ledger/call_gate.h"
#include "tests/ledger/fault_script.h"

namespace qel {
namespace {

class GrpcCompositeReadsTest : public LedgerFixture {
 protected:
  void SetUp() override {
    root = seed_account("", true);
    for (int i = 0; i < 3; ++i) accounts.push_back(seed_account(root, false));
  }

  // Lists `id` in the account metadata under the name "listed".
  void list(const std::string& id) {
    sdk::model::AccountMetadata metadata;
    metadata.set_id(id);
    metadata.set_name("listed");
    sdk::DocumentOperations operations;
    *operations.add_operations() = protos::insert(metadata);
    seed_documents(operations);
  }

  // The ids of the listed page that are valid account ids, in the page's order.
  std::vector<std::string> valid_ids_in_page_order() {
    auto page = client->list_account_metadata(listed());
    EXPECT_TRUE(page) << page.error().to_string();
    std::vector<std::string> ids;
    if (!page) return ids;
    for (auto& entry : *page) {
      std::string id = into_vec(std::move(entry.id));
      if (AccountId::try_from_be_slice(id)) ids.push_back(std::move(id));
    }
    return ids;
  }

  static PageBuilder<NameOrOwnerFilter> listed() {
    return PageBuilder(NameOrOwnerFilter{NameOrOwnerFilter::Name{"listed"}});
  }

  static std::vector<std::string> ids_of(const std::vector<Account>& read) {
    std::vector<std::string> ids;
    for (const Account& account : read) ids.push_back(account.id.to_bytes());
    return ids;
  }

  std::string root;
  std::vector<std::string> accounts;
};

TEST_F(GrpcCompositeReadsTest, ListingSkipsInvalidIdsAndKeepsPageOrder) {
  std::string depth_too_deep = accounts[0];
  depth_too_deep.back() = static_cast<char>(8 << 1 | 1);
  for (const std::string& id : {accounts[2], std::string(15, '\x01'), accounts[0],
                                std::string(17, '\x01'), depth_too_deep, std::string(),
                                accounts[1]}) {
    list(id);
  }
  const std::vector<std::string> expected = valid_ids_in_page_order();
  ASSERT_EQ(expected.size(), 3u);

  auto read = client->list_accounts(listed());
  ASSERT_TRUE(read) << read.error().to_string();
  EXPECT_EQ(ids_of(*read), expected);
  // One account read per kept entry, nothing for the others.
  EXPECT_EQ(calls_of(protos::k_query_get_indexed_account).size(), 3u);
}

TEST_F(GrpcCompositeReadsTest, ListingReadsRunTogetherAndFinishInAnyOrder) {
  for (const std::string& id : accounts) list(id);
  const std::vector<std::string> expected = valid_ids_in_page_order();
  // Every read is held until all three have arrived, which reads made one after another never
  // do; then they answer from the last to arrive to the first.
  auto gate = std::make_shared<test_support::CallGate>(3);
  ledger.faults().add(protos::k_query_get_indexed_account.path, test_support::held_at(gate), 3);
  auto read = client->list_accounts(listed());
  ASSERT_TRUE(read) << read.error().to_string();
  EXPECT_EQ(ids_of(*read), expected);
  EXPECT_FALSE(gate->timed_out());
}

TEST_F(GrpcCompositeReadsTest, ListingEndsAtTheFirstFailureWithoutWaitingForTheRest) {
  for (const std::string& id : accounts) list(id);
  const std::string path = protos::k_query_get_indexed_account.path;
  // The other two reads are held until the listing has returned.
  auto gate = std::make_shared<test_support::CallGate>(0);
  ledger.faults().add(path, test_support::fail_with(grpc::StatusCode::NOT_FOUND, "account gone"));
  ledger.faults().add(path, test_support::held_at(gate), 2);
  auto read = client->list_accounts(listed());
  gate->open();
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error().to_string(), "status: NotFound, message: \"account gone\"");
  EXPECT_FALSE(gate->timed_out());
}

TEST_F(GrpcCompositeReadsTest, ListingAnEmptyPageMakesOneRequest) {
  auto read = client->list_accounts(listed());
  ASSERT_TRUE(read);
  EXPECT_TRUE(read->empty());
  EXPECT_EQ(ledger.calls().size(), 1u);
}

TEST_F(GrpcCompositeReadsTest, SingleReadsConvertTheirRawAnswers) {
  const AccountId first = *AccountId::try_from_be_slice(accounts[0]);
  auto account = client->get_account(first);
  ASSERT_TRUE(account) << account.error().to_string();
  EXPECT_EQ(account->id, first);
  EXPECT_EQ(account->code, "USD");

  ledger.faults().add(protos::k_query_get_transfer.path,
                      test_support::fail_with(grpc::StatusCode::NOT_FOUND, "no transfer 9"));
  auto transfer = client->get_transfer(9);
  ASSERT_FALSE(transfer);
  EXPECT_EQ(transfer.error().get_message(), "no transfer 9");

  auto none = client->get_enhanced_transfers(TxnFilter<TransferFilter>::by_account(first));
  ASSERT_TRUE(none) << none.error().to_string();
  EXPECT_TRUE(none->empty());
  EXPECT_TRUE(calls_of(protos::k_query_get_account_info).empty());
}

TEST_F(GrpcCompositeReadsTest, EnhancedTransfersCarryTheirAccounts) {
  sdk::transaction::TransactionData data;
  auto* step = data.mutable_transfer()->add_transfer_steps();
  step->set_from_account_id(root);
  step->set_to_account_id(accounts[1]);
  step->set_amount(25);
  auto signed_transaction = client->signed_transaction(std::move(data), "");
  ASSERT_TRUE(signed_transaction);
  ASSERT_TRUE(client->create_transaction(signing::to_request_envelope(std::move(*signed_transaction))));

  auto one = client->get_enhanced_transfer(1);
  ASSERT_TRUE(one) << one.error().to_string();
  ASSERT_EQ(one->steps.size(), 1u);
  EXPECT_EQ(one->steps[0].from.id.to_bytes(), root);
  EXPECT_EQ(one->steps[0].to.id.to_bytes(), accounts[1]);
  EXPECT_EQ(one->steps[0].amount, 25u);
  auto listed = client->get_enhanced_transfers(
      TxnFilter<TransferFilter>::by_account(*AccountId::try_from_be_slice(accounts[1])));
  ASSERT_TRUE(listed) << listed.error().to_string();
  ASSERT_EQ(listed->size(), 1u);
  EXPECT_EQ((*listed)[0], *one);
}

}  // namespace
}  // namespace qel
