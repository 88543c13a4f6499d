// Ledger and document queries: the request bytes each builder or filter becomes, one page per
// call, and the answers' conversion in order with the first failure deciding.

#include <limits>

#include <gtest/gtest.h>

#include "protos/src/codec.h"
#include "protos/src/insert.h"
#include "protos/src/service_methods.h"
#include "sdk/rbac.pb.h"
#include "sdk/tests/ledger_fixture.h"
#include "sdk/tests/page_request_cases.h"

namespace qel {
namespace {

// Each expected transaction-list request below carries this as max_tx_id, which is what the
// filters send when no upper transaction bound is set.
constexpr std::uint64_t k_max_tx = std::numeric_limits<std::uint64_t>::max();

// Reads back what the client sent: the test ledger records each call, and the helpers here turn
// the last one into its payload after checking its signature.
class GrpcQueriesTest : public LedgerFixture {
 protected:
  // The payload of the last call of `method`, its signature checked.
  std::string last_payload(const protos::Method& method) {
    const auto calls = calls_of(method);
    // With no recorded call, a non-fatal failure is added and an empty payload is returned, so the
    // caller's comparison fails too but the test goes on.
    if (calls.empty()) {
      ADD_FAILURE() << "no call of " << method.path;
      return {};
    }
    // Only the last call counts because one test can call a method several times; for example,
    // list_banks runs once per page case, so back() is that case's own request.
    const sdk::RequestEnvelope envelope = envelope_of(calls.back());
    EXPECT_TRUE(is_verified(envelope)) << method.path;
    return envelope.payload();
  }

  // All operations go to seed_documents as one batch, straight into the ledger's documents rather
  // than through a signed transaction.
  void seed(std::initializer_list<sdk::Operation> operations) {
    sdk::DocumentOperations batch;
    for (const auto& operation : operations) *batch.add_operations() = operation;
    seed_documents(batch);
  }
};

TEST_F(GrpcQueriesTest, PageBuildersBecomeTheirPagingBytes) {
  // Each shared page case drives list_banks once and compares the bytes it sent against the case's
  // expected paging bytes.
  for (const PageRequestCase& c : page_request_cases()) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(client->list_banks(c.page));
    EXPECT_EQ(last_payload(protos::k_query_list_banks), c.payload);
  }
}

TEST_F(GrpcQueriesTest, DocumentFiltersBecomeTheirRequestMembers) {
  using Roles = RoleFilter;
  ASSERT_TRUE(client->list_roles(
      PageBuilder(Roles{Roles::Labels{{{"team", "x"}, {"tier", "1"}}}}).limit(2)));
  // Map entries go in the map's own order, so the record is compared, not its bytes.
  auto roles = protos::decode<sdk::ListRolesRequest>(last_payload(protos::k_query_list_roles));
  ASSERT_TRUE(roles);
  ASSERT_EQ(roles->filter_case(), sdk::ListRolesRequest::kLabels);
  EXPECT_EQ((std::map<std::string, std::string>(roles->labels().value().begin(),
                                                roles->labels().value().end())),
            (std::map<std::string, std::string>{{"team", "x"}, {"tier", "1"}}));
  // The builder set only a limit, so the page goes out with limit 2 and an empty last_id.
  EXPECT_EQ(roles->page().limit(), 2u);
  EXPECT_EQ(roles->page().last_id(), "");

  ASSERT_TRUE(client->list_role_bindings(
      PageBuilder(RoleBindingFilter{RoleBindingFilter::Subject{"\x01\x02"}})));
  sdk::ListRoleBindingsRequest bindings;
  // The subject's two bytes are sent unchanged in the request's subject member.
  bindings.set_subject("\x01\x02");
  EXPECT_EQ(last_payload(protos::k_query_list_role_bindings), protos::encode(bindings));

  // An empty name is still a name: the member is sent, with length 0.
  ASSERT_TRUE(client->list_account_sets(PageBuilder(NameOrOwnerFilter{NameOrOwnerFilter::Name{""}})));
  // The expected bytes are one tag byte and a zero length byte, with no page member after them: a
  // builder that sets neither limit nor last_id sends no page at all.
  EXPECT_EQ(last_payload(protos::k_query_list_account_sets), std::string("\x12\x00", 2));

  ASSERT_TRUE(client->list_account_metadata(
      PageBuilder(NameOrOwnerFilter{NameOrOwnerFilter::Isin{"XS1"}}).last_id("m")));
  sdk::ListAccountMetadataRequest metadata;
  metadata.set_isin("XS1");
  // Setting only last_id still sends a page, and that page has limit 20. The default limit
  // therefore goes out whenever any page is sent.
  metadata.mutable_page()->set_limit(20);
  metadata.mutable_page()->set_last_id("m");
  EXPECT_EQ(last_payload(protos::k_query_list_account_metadata), protos::encode(metadata));
}

TEST_F(GrpcQueriesTest, TransactionFiltersBecomeTheirRequests) {
  // seed_account returns the account's bytes; the dereference relies on them having a valid
  // account length.
  const AccountId account = *AccountId::try_from_be_slice(seed_account("", true));
  ASSERT_TRUE(client->list_actions(TxnFilter<ActionsFilter>::by_account("ping", account)));
  sdk::transaction::ListActionsRequest actions;
  actions.set_name("ping");
  actions.set_account_id(account.to_bytes());
  // A by_account filter with nothing else set sends limit 20 and the largest max_tx_id.
  actions.set_limit(20);
  actions.set_max_tx_id(k_max_tx);
  EXPECT_EQ(last_payload(protos::k_query_list_actions), protos::encode(actions));

  ASSERT_TRUE(client->list_raw_transfers(TxnFilter<TransferFilter>::by_account(account)));
  sdk::transaction::ListTransferRequest transfers;
  transfers.set_account_id(account.to_bytes());
  transfers.set_limit(20);
  transfers.set_max_tx_id(k_max_tx);
  // The expected transfer request names the unspecified state, so the by_account filter selects
  // transfers of every state.
  transfers.set_state(sdk::transaction::FinalizedTransfer::TRANSFER_STATE_UNSPECIFIED);
  EXPECT_EQ(last_payload(protos::k_query_list_transfers), protos::encode(transfers));

  ASSERT_TRUE(client->group_transactions(TxnFilter<GroupingFilter>::by_account(account).limit(3)));
  sdk::GroupTransactionsRequest groups;
  groups.set_account_id(account.to_bytes());
  // On the grouping filter, limit(3) becomes limit_groups rather than a transaction limit.
  groups.set_limit_groups(3);
  groups.set_max_tx_id(k_max_tx);
  EXPECT_EQ(last_payload(protos::k_query_group_transactions), protos::encode(groups));
}

TEST_F(GrpcQueriesTest, OnePageIsReadWhateverTheNextRequestSays) {
  sdk::Role role;
  // One Role message is reused for all three roles; only its id changes. Each role is seeded in
  // its own batch.
  for (const char* id : {"a", "b", "c"}) {
    role.set_id(id);
    role.set_name("ops");
    seed({protos::insert(role)});
  }
  // All three roles match the name, but with limit 1 the client returns the single row of the
  // first page. It makes exactly one call and does not fetch further pages.
  auto roles = client->list_roles(PageBuilder(RoleFilter{RoleFilter::Name{"ops"}}).limit(1));
  ASSERT_TRUE(roles) << roles.error().to_string();
  ASSERT_EQ(roles->size(), 1u);
  EXPECT_EQ(calls_of(protos::k_query_list_roles).size(), 1u);
}

TEST_F(GrpcQueriesTest, FirstElementThatFailsConversionDecides) {
  sdk::model::Bank bank;
  for (int i = 1; i <= 4; ++i) {
    bank.set_id("bank-" + std::to_string(i));
    // Bank 3 carries a raw status value that the SDK's conversion refuses. The whole list then
    // fails with InvalidTransaction rather than leaving that bank out.
    bank.set_status(i == 3 ? static_cast<sdk::model::Bank::BankStatus>(4) : sdk::model::Bank::ACTIVE);
    seed({protos::insert(bank)});
  }
  auto banks = client->list_banks(PageBuilder<NoFilter>());
  ASSERT_FALSE(banks);
  EXPECT_EQ(banks.error().kind(), QelError::Kind::InvalidTransaction);

  sdk::model::AccountSet set;
  set.set_id("set-1");
  set.add_accounts(seed_account("", true));
  // This second member is 15 bytes, a length the account id conversion rejects. The set as a whole
  // fails with InvalidLen even though its first account is valid.
  set.add_accounts(std::string(15, '\x01'));
  seed({protos::insert(set)});
  auto fetched = client->get_account_set("set-1");
  ASSERT_FALSE(fetched);
  EXPECT_EQ(fetched.error().debug_string(), "InvalidAccountId(InvalidLen)");
}

TEST_F(GrpcQueriesTest, EmptyAnswersAreEmptyLists) {
  auto roles = client->list_roles(PageBuilder(RoleFilter{RoleFilter::Name{"none"}}));
  ASSERT_TRUE(roles);
  EXPECT_TRUE(roles->empty());
  // An empty context id is still a selection by context: the request below sets context_id
  // explicitly rather than leaving the selection unset.
  auto actions = client->list_actions(TxnFilter<ActionsFilter>::by_context_id("ping", ""));
  ASSERT_TRUE(actions);
  EXPECT_TRUE(actions->empty());
  // A context id of no bytes is still the selection sent.
  sdk::transaction::ListActionsRequest sent;
  sent.set_name("ping");
  sent.set_context_id("");
  sent.set_limit(20);
  sent.set_max_tx_id(k_max_tx);
  EXPECT_EQ(last_payload(protos::k_query_list_actions), protos::encode(sent));
  // A default-constructed AccountId is accepted by the builder, and an account with no
  // transactions yields an empty list, not an error.
  auto groups = client->group_transactions(TxnFilter<GroupingFilter>::by_account(AccountId()));
  ASSERT_TRUE(groups);
  EXPECT_TRUE(groups->empty());
}

TEST_F(GrpcQueriesTest, RawAccountInfoSendsItsBytesUnchecked) {
  // The raw variant does no client-side check on the id bytes. The empty id reaches the ledger,
  // which refuses it with a status.
  auto info = client->get_raw_account_info("");
  ASSERT_FALSE(info);
  EXPECT_EQ(info.error().kind(), QelError::Kind::Status);
  EXPECT_EQ(last_payload(protos::k_query_get_account_info), "");

  const AccountId account = *AccountId::try_from_be_slice(seed_account("", true));
  // The converting variant sends the id's bytes and converts the answer back to an AccountId that
  // equals the one asked for.
  auto converted = client->get_account_info(account);
  ASSERT_TRUE(converted) << converted.error().to_string();
  EXPECT_EQ(converted->account_id, account);
  sdk::transaction::GetAccountRequest request;
  request.set_id(account.to_bytes());
  EXPECT_EQ(last_payload(protos::k_query_get_account_info), protos::encode(request));
}

}  // namespace
}  // namespace qel
