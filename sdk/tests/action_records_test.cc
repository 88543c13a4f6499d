// Targets, actions and transaction summaries from their wire records.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "sdk/src/types/action.h"
#include "sdk/src/types/convert_list.h"
#include "sdk/src/types/transaction.h"
#include "wire_builders.h"

namespace qel {
namespace {

using namespace qel::test_support;
namespace tx = sdk::transaction;


// A wire target whose choice is a specific account id.
tx::Target target_account(const std::string& bytes) {
  tx::Target target;
  target.set_account_id(bytes);
  return target;
}

// A wire target whose choice is any account.
tx::Target target_any() {
  tx::Target target;
  target.mutable_any_account();
  return target;
}

// With no choice set, the error is MissingRoot and its user text. An account choice goes through
// AccountId parsing, so bad bytes give their layout error.
TEST(TargetTest, ChoiceDecides) {
  EXPECT_EQ(Target::try_from(tx::Target()),
            tl::unexpected(QelError(AccountIdError::MissingRoot)));
  EXPECT_EQ(Target::try_from(tx::Target()).error().to_string(), "missing root account ID/index");
  EXPECT_EQ(Target::try_from(target_any()), Target(AnyAccount{}));
  EXPECT_EQ(Target::try_from(target_account(k_leaf)), Target(account(k_leaf)));
  EXPECT_EQ(Target::try_from(target_account(k_deep)),
            tl::unexpected(QelError(AccountIdError::InvalidDepth)));
}

// A listed action. Payload bytes 01ff become {1, 255} in the converted action.
tx::Action wire_action() {
  tx::Action wire;
  wire.set_tx_id(4);
  wire.set_name("ping");
  wire.set_context_id(unhex("01ab"));
  wire.set_from_account(k_leaf);
  *wire.mutable_target() = target_any();
  wire.set_payload(unhex("01ff"));
  return wire;
}

TEST(ActionTest, ListedActionConverts) {
  auto action = Action::try_from(wire_action());
  ASSERT_TRUE(action.has_value());
  EXPECT_EQ(*action, (Action{4, HexBytes{unhex("01ab")}, "ping", account(k_leaf),
                             Target(AnyAccount{}), {1, 255}}));
}

// A bad source with no target reports the source's error, so the source is checked first. A good
// source with a bad target reports the target's error.
TEST(ActionTest, SourceIsCheckedBeforeTheTarget) {
  auto wire = wire_action();
  wire.set_from_account(k_short);
  wire.clear_target();
  EXPECT_EQ(Action::try_from(wire), tl::unexpected(QelError(AccountIdError::InvalidLen)));
  wire.set_from_account(k_leaf);
  *wire.mutable_target() = target_account(k_unmarked);
  EXPECT_EQ(Action::try_from(wire), tl::unexpected(QelError(AccountIdError::InvalidSpecialBits)));
  wire.clear_target();  // no target message at all: no action either
  EXPECT_EQ(Action::try_from(wire), tl::unexpected(QelError(AccountIdError::MissingRoot)));
}

// Builds committed transaction 12 invoking an action. The response carries an error, yet
// conversion still succeeds, so a refusal does not block it.
sdk::FinalizedTransaction invoke(const tx::Target& target) {
  auto wire = committed(12, 1, unhex("0c"));
  auto& invoked = *wire.mutable_request()->mutable_data()->mutable_invoke_action();
  invoked.set_name("hello");
  invoked.set_from_account(k_leaf);
  *invoked.mutable_target() = target;
  invoked.set_payload("hi");
  wire.mutable_response()->mutable_error()->set_message("failed anyway");
  return wire;
}

TEST(ActionTest, CommittedInvocationConverts) {
  auto to_account = Action::try_from(invoke(target_account(k_level)));
  ASSERT_TRUE(to_account.has_value());
  EXPECT_EQ(*to_account, (Action{12, HexBytes{unhex("0c")}, "hello", account(k_leaf),
                                 Target(account(k_level)), {'h', 'i'}}));
  EXPECT_EQ(Action::try_from(invoke(target_any()))->target, Target(AnyAccount{}));
}

// Only a committed invoke_action with both a request and a response converts. Transfers, locks,
// and an empty source id (InvalidLen) do not.
TEST(ActionTest, CommittedTransactionOfAnotherShapeIsInvalid) {
  auto no_response = invoke(target_any());
  no_response.clear_response();
  EXPECT_EQ(Action::try_from(no_response), tl::unexpected(invalid()));
  auto no_request = invoke(target_any());
  no_request.clear_request();
  EXPECT_EQ(Action::try_from(no_request), tl::unexpected(invalid()));
  auto transfer = committed(1, 1);
  transfer.mutable_request()->mutable_data()->mutable_transfer();
  EXPECT_EQ(Action::try_from(transfer), tl::unexpected(invalid()));
  auto lock = committed(1, 1);
  lock.clear_response();
  lock.mutable_request()->mutable_data()->mutable_create_lock();
  EXPECT_EQ(Action::try_from(lock), tl::unexpected(invalid()));
  auto bad_source = invoke(target_any());
  bad_source.mutable_request()->mutable_data()->mutable_invoke_action()->set_from_account("");
  EXPECT_EQ(Action::try_from(bad_source), tl::unexpected(QelError(AccountIdError::InvalidLen)));
}

// The first failing entry in list order decides the error: entry 1's InvalidDepth, not entry 2's
// InvalidLen.
TEST(ActionTest, ListsStopAtTheFirstFailure) {
  std::vector<tx::Action> list{wire_action(), wire_action(), wire_action()};
  EXPECT_EQ(try_from_list<Action>(list)->size(), 3u);
  list[1].set_from_account(k_deep);
  list[2].set_from_account(k_short);
  EXPECT_EQ(try_from_list<Action>(list), tl::unexpected(QelError(AccountIdError::InvalidDepth)));
}

// Lock, release and document operations all map to DocumentOperationsTx, even without a response.
// Each of these is built from a copy of `lock`.
TEST(TransactionTest, KindDecidesTheMember) {
  auto lock = committed(1, 1);
  lock.clear_response();
  lock.mutable_request()->mutable_data()->mutable_create_lock();
  EXPECT_EQ(Transaction::try_from(lock), Transaction(DocumentOperationsTx{}));

  auto release = lock;
  release.mutable_request()->mutable_data()->mutable_release_lock();
  EXPECT_EQ(Transaction::try_from(release), Transaction(DocumentOperationsTx{}));

  auto documents = lock;
  documents.mutable_request()->mutable_data()->mutable_document_operations();
  EXPECT_EQ(Transaction::try_from(documents), Transaction(DocumentOperationsTx{}));

  // An initiated transfer becomes alternative 0, a Transfer with status Pending.
  auto initiate = committed(5, 1);
  *initiate.mutable_request()->mutable_data()->mutable_initiate_transfer()->add_transfer_steps() =
      wire_step(k_leaf, k_leaf_b, 3);
  auto transfer = Transaction::try_from(initiate);
  ASSERT_TRUE(transfer.has_value());
  ASSERT_EQ(transfer->index(), 0u);
  EXPECT_EQ(std::get<Transfer>(*transfer).status, TransferStatus::Pending);

  auto action = Transaction::try_from(invoke(target_any()));
  ASSERT_TRUE(action.has_value());
  EXPECT_EQ(std::get<Action>(*action).name, "hello");

  auto frozen = committed(6, 1);
  frozen.mutable_request()->mutable_data()->mutable_set_freeze_state()->set_account_id(k_leaf);
  auto update = Transaction::try_from(frozen);
  ASSERT_TRUE(update.has_value());
  // A freeze change becomes alternative 1.
  EXPECT_EQ(update->index(), 1u);
}

// A missing request, a missing data kind and an issuance limit change are all invalid. A bad
// transfer step reports the error from its account id.
TEST(TransactionTest, MissingPartsAndFailingMembers) {
  auto no_request = committed(1, 1);
  no_request.clear_request();
  EXPECT_EQ(Transaction::try_from(no_request), tl::unexpected(invalid()));
  EXPECT_EQ(Transaction::try_from(committed(1, 1)), tl::unexpected(invalid()));
  auto no_kind = committed(1, 1);
  no_kind.mutable_request()->mutable_data();
  EXPECT_EQ(Transaction::try_from(no_kind), tl::unexpected(invalid()));

  auto limit = committed(1, 1);
  limit.mutable_request()->mutable_data()->mutable_set_issuance_limit()->set_account_id(k_leaf);
  EXPECT_EQ(Transaction::try_from(limit), tl::unexpected(invalid()));

  auto bad_step = committed(1, 1);
  *bad_step.mutable_request()->mutable_data()->mutable_transfer()->add_transfer_steps() =
      wire_step(k_short, k_leaf, 1);
  EXPECT_EQ(Transaction::try_from(bad_step),
            tl::unexpected(QelError(AccountIdError::InvalidLen)));

  auto lock = committed(1, 1);
  lock.mutable_request()->mutable_data()->mutable_create_lock();
  std::vector<sdk::FinalizedTransaction> list{lock, limit, lock};
  EXPECT_EQ(try_from_list<Transaction>(list), tl::unexpected(invalid()));
  list.erase(list.begin() + 1);
  EXPECT_EQ(try_from_list<Transaction>(list)->size(), 2u);

  // Groups keep their order, and an empty group becomes an empty list. One bad transaction in any
  // group fails the whole result.
  sdk::GroupedFinalizedTransactions grouped;
  *grouped.add_groups()->add_transactions() = lock;
  grouped.add_groups();
  auto groups = Transaction::try_from_groups(grouped);
  ASSERT_TRUE(groups.has_value());
  EXPECT_EQ(groups->size(), 2u);
  EXPECT_EQ(groups->at(0).size(), 1u);
  EXPECT_TRUE(groups->at(1).empty());
  *grouped.add_groups()->add_transactions() = limit;
  EXPECT_EQ(Transaction::try_from_groups(grouped), tl::unexpected(invalid()));
}

}  // namespace
}  // namespace qel
