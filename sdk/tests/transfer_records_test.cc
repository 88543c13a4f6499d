// Transfer records from listed transfers, committed transactions and enhanced transfers.

#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "protos/src/metadata.h"
#include "sdk/src/types/convert_list.h"
#include "sdk/src/types/expanded_transfer.h"
#include "sdk/src/types/transfer.h"
#include "wire_builders.h"

namespace qel {
namespace {

using namespace qel::test_support;
namespace tx = sdk::transaction;

// Wraps an account id error so that it compares with the result of a conversion.
QelError bad_id(AccountIdError e) { return QelError(e); }

// The state is cast from an int so that cases can pass values outside the enum. The timestamp is
// read as microseconds.
tx::FinalizedTransfer listed(int state) {
  tx::FinalizedTransfer wire;
  wire.set_tx_id(42);
  wire.set_context_id(unhex("01ab"));
  wire.set_timestamp(1'700'000'000'123'456);
  wire.set_state(static_cast<tx::FinalizedTransfer::TransferState>(state));
  *wire.add_transfer_steps() = wire_step(k_leaf, k_leaf_b, 5);
  return wire;
}

// A timestamp of 1'700'000'000'123'456 µs splits into 1'700'000'000 whole seconds plus 123'456 µs,
// which is 123'456'000 ns. With no error set, success is true, and state 0 maps to Accepted.
TEST(TransferTest, ListedTransferConverts) {
  auto wire = listed(0);
  *wire.mutable_transfer_steps(0)->add_metadata() = protos::any(protos::memo("rent"));
  auto transfer = Transfer::try_from(wire);
  ASSERT_TRUE(transfer.has_value());
  EXPECT_EQ(transfer->tx_id, 42u);
  EXPECT_EQ(transfer->context_id.bytes, unhex("01ab"));
  const auto since = transfer->timestamp.time_since_epoch();
  EXPECT_EQ(std::chrono::duration_cast<std::chrono::seconds>(since).count(), 1'700'000'000);
  EXPECT_EQ((since - std::chrono::seconds(1'700'000'000)), std::chrono::nanoseconds(123'456'000));
  ASSERT_EQ(transfer->steps.size(), 1u);
  EXPECT_EQ(transfer->steps[0].from, account(k_leaf));
  EXPECT_EQ(transfer->steps[0].to, account(k_leaf_b));
  EXPECT_EQ(transfer->steps[0].metadata.size(), 1u);
  EXPECT_TRUE(transfer->success);
  EXPECT_EQ(transfer->status, TransferStatus::Accepted);
}

TEST(TransferTest, StatesMapAndStepsComeFirst) {
  struct Case {
    int state;
    Result<TransferStatus> want;
  };
  // States 0 and 4 both map to Accepted. States 5, 7 and -1 are invalid.
  const Case k_cases[] = {{0, TransferStatus::Accepted}, {1, TransferStatus::Rejected},
                          {2, TransferStatus::Pending},  {3, TransferStatus::Expired},
                          {4, TransferStatus::Accepted}, {5, fail(invalid())},
                          {7, fail(invalid())},          {-1, fail(invalid())}};
  for (const auto& c : k_cases) {
    SCOPED_TRACE(c.state);
    auto transfer = Transfer::try_from(listed(c.state));
    // Both sides are turned into Result<TransferStatus>, so a value and an error compare in a
    // single check.
    EXPECT_EQ(transfer ? Result<TransferStatus>(transfer->status) : fail(transfer.error()),
              c.want);
  }
  // State 7 alone is invalid, yet a short target id yields InvalidLen, so step ids are checked
  // before the state. With a deep source added, the result is InvalidDepth, so the source is
  // checked before the target.
  auto bad = listed(7);
  bad.mutable_transfer_steps(0)->set_to_account_id(k_short);
  EXPECT_EQ(Transfer::try_from(bad), tl::unexpected(bad_id(AccountIdError::InvalidLen)));
  bad.mutable_transfer_steps(0)->set_from_account_id(k_deep);
  EXPECT_EQ(Transfer::try_from(bad), tl::unexpected(bad_id(AccountIdError::InvalidDepth)));
}

// Any error clears success, while the status still comes from the state.
TEST(TransferTest, ErrorMeansNoSuccessWhateverTheState) {
  auto wire = listed(0);
  wire.mutable_error()->set_message("boom");
  auto transfer = Transfer::try_from(wire);
  EXPECT_FALSE(transfer->success);
  EXPECT_EQ(transfer->status, TransferStatus::Accepted);
}

// The list has a bad state at index 1 and a bad id at index 2. The result is invalid() rather than
// InvalidLen, so conversion stops at the first failing entry.
TEST(TransferTest, ListsStopAtTheFirstFailure) {
  std::vector<tx::FinalizedTransfer> list{listed(0), listed(9), listed(0)};
  list[2].mutable_transfer_steps(0)->set_from_account_id(k_short);
  EXPECT_EQ(try_from_list<Transfer>(list), tl::unexpected(invalid()));
}

sdk::FinalizedTransaction with_steps(bool initiate) {
  auto wire = committed(3, 2'000'001, unhex("aa"));
  auto& data = *wire.mutable_request()->mutable_data();
  // Only the kind of message changes here. Both kinds receive the same two steps.
  auto& create = initiate ? *data.mutable_initiate_transfer() : *data.mutable_transfer();
  *create.add_transfer_steps() = wire_step(k_leaf, k_leaf_b, 1);
  *create.add_transfer_steps() = wire_step(k_leaf_b, k_leaf, 2);
  return wire;
}

TEST(TransferFromTransactionTest, TransfersAndInitiations) {
  auto transfer = Transfer::try_from(with_steps(false));
  ASSERT_TRUE(transfer.has_value());
  EXPECT_EQ(transfer->status, TransferStatus::Accepted);
  EXPECT_EQ(transfer->steps.size(), 2u);
  EXPECT_EQ(transfer->tx_id, 3u);
  EXPECT_EQ(transfer->context_id.bytes, unhex("aa"));
  EXPECT_EQ(transfer->timestamp.time_since_epoch(), std::chrono::microseconds(2'000'001));
  // An initiated transfer is Pending, while a plain transfer is Accepted.
  EXPECT_EQ(Transfer::try_from(with_steps(true))->status, TransferStatus::Pending);

  auto failed = with_steps(false);
  // Even an empty error message makes the response count as failed.
  failed.mutable_response()->mutable_error();
  EXPECT_FALSE(Transfer::try_from(failed)->success);
  EXPECT_EQ(Transfer::try_from(failed)->status, TransferStatus::Accepted);
}

// A false success adds an empty response error. with_committed adds one committed step with amount
// 9.
sdk::FinalizedTransaction commit(int new_state, bool success, bool with_committed) {
  auto wire = committed(8, 1);
  wire.mutable_request()->mutable_data()->mutable_commit_transfer()->set_new_state(
      static_cast<tx::CommitTransfer::TransferState>(new_state));
  if (!success) wire.mutable_response()->mutable_error();
  if (with_committed) {
    *wire.mutable_response()->mutable_transfer_committed()->add_transfer_steps() =
        wire_step(k_leaf, k_leaf_b, 9);
  }
  return wire;
}

// New state 9 is invalid whether or not committed steps exist. A failed commit with state 9 is
// Pending with its single step, so its state is not read. A failed commit with no committed steps
// is invalid.
TEST(TransferFromTransactionTest, CommitsTakeTheirStatusFirst) {
  EXPECT_EQ(Transfer::try_from(commit(0, true, true))->status, TransferStatus::Accepted);
  EXPECT_EQ(Transfer::try_from(commit(1, true, true))->status, TransferStatus::Rejected);
  EXPECT_EQ(Transfer::try_from(commit(1, true, true))->steps.size(), 1u);
  EXPECT_EQ(Transfer::try_from(commit(9, true, true)), tl::unexpected(invalid()));
  EXPECT_EQ(Transfer::try_from(commit(9, true, false)), tl::unexpected(invalid()));
  auto failed = Transfer::try_from(commit(9, false, true));
  ASSERT_TRUE(failed.has_value());
  EXPECT_EQ(failed->status, TransferStatus::Pending);
  EXPECT_FALSE(failed->success);
  EXPECT_EQ(failed->steps.size(), 1u);
  EXPECT_EQ(Transfer::try_from(commit(0, false, false)), tl::unexpected(invalid()));
}

// A token issue becomes one step to the id shown, with amount equal to the token value. It carries
// one OfflineToken metadata entry with an empty value. A short account id gives InvalidLen.
TEST(TransferFromTransactionTest, TokenIssueGoesToTheRoot) {
  auto wire = committed(1, 1);
  auto& token = *wire.mutable_request()->mutable_data()->mutable_create_token();
  token.set_account_id(unhex("05800001000000000000000000000002"));
  token.set_value(250);
  auto transfer = Transfer::try_from(wire);
  ASSERT_TRUE(transfer.has_value());
  ASSERT_EQ(transfer->steps.size(), 1u);
  const auto& step = transfer->steps[0];
  EXPECT_EQ(step.to.to_string(), "05000000000000000000000000000000");
  EXPECT_EQ(step.amount, 250u);
  ASSERT_EQ(step.metadata.size(), 1u);
  EXPECT_EQ(step.metadata[0].type_url(), "qel.sdk.metadata.OfflineToken");
  EXPECT_EQ(step.metadata[0].value(), "");
  token.set_account_id(k_short);
  EXPECT_EQ(Transfer::try_from(wire), tl::unexpected(bad_id(AccountIdError::InvalidLen)));
}

TEST(TransferFromTransactionTest, TokenRedemptionHasOneStepPerInput) {
  auto wire = committed(1, 1);
  auto& redeem = *wire.mutable_request()->mutable_data()->mutable_redeem_token();
  redeem.set_account_id(k_leaf);
  EXPECT_EQ(Transfer::try_from(wire), tl::unexpected(invalid()));  // no token
  // Creating the empty data message is enough for success with no steps. Clearing it again at the
  // end makes the transaction invalid.
  auto& data = *redeem.mutable_token()->mutable_data();
  auto none = Transfer::try_from(wire);
  ASSERT_TRUE(none.has_value());
  EXPECT_TRUE(none->steps.empty());
  EXPECT_EQ(none->status, TransferStatus::Accepted);
  for (std::uint64_t input : {0, 1, 2}) {
    auto* entry = data.add_inputs();
    entry->set_input(input);
    // Inputs 0, 1 and 2 get values 10, 20 and 30. Each input becomes one step, described with its
    // input number.
    entry->set_value(10 * (input + 1));
  }
  auto transfer = Transfer::try_from(wire);
  ASSERT_EQ(transfer->steps.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    const auto& step = transfer->steps[i];
    EXPECT_EQ(step.from.to_string(), "01000000000000000000000000000000");
    EXPECT_EQ(step.to, account(k_leaf));
    EXPECT_EQ(step.amount, 10 * (i + 1));
    EXPECT_EQ(AsMetadata::describe(step.metadata.at(0)),
              "Offline payment from " + std::to_string(i));
  }
  EXPECT_EQ(transfer->steps[0].metadata[0].value(), "");
  redeem.mutable_token()->clear_data();
  EXPECT_EQ(Transfer::try_from(wire), tl::unexpected(invalid()));
}

// The holder becomes the source and the issuer becomes the target, with no metadata. When both ids
// are bad, the deep holder's InvalidDepth wins over the short issuer, so the holder is checked
// first.
TEST(TransferFromTransactionTest, LockRedemptionGoesFromHolderToIssuer) {
  auto wire = committed(1, 1);
  auto& redeem = *wire.mutable_request()->mutable_data()->mutable_redeem_locks_for_cycle();
  auto* step = redeem.add_steps();
  step->set_lock_id("lock");
  step->set_holder_account_id(k_leaf);
  step->set_issuance_account_id(k_level);
  step->set_amount(70);
  auto transfer = Transfer::try_from(wire);
  ASSERT_TRUE(transfer.has_value());
  EXPECT_EQ(transfer->steps.at(0).from, account(k_leaf));
  EXPECT_EQ(transfer->steps.at(0).to, account(k_level));
  EXPECT_TRUE(transfer->steps.at(0).metadata.empty());
  step->set_issuance_account_id(k_short);
  step->set_holder_account_id(k_deep);
  EXPECT_EQ(Transfer::try_from(wire), tl::unexpected(bad_id(AccountIdError::InvalidDepth)));
}

TEST(TransferFromTransactionTest, OtherKindsAndMissingPartsAreInvalid) {
  auto account_change = committed(1, 1);
  account_change.mutable_request()->mutable_data()->mutable_create_ledger_account();
  EXPECT_EQ(Transfer::try_from(account_change), tl::unexpected(invalid()));
  auto no_response = with_steps(false);
  no_response.clear_response();
  EXPECT_EQ(Transfer::try_from(no_response), tl::unexpected(invalid()));
  auto no_request = with_steps(false);
  no_request.clear_request();
  EXPECT_EQ(Transfer::try_from(no_request), tl::unexpected(invalid()));
  // A committed transaction with no request data set is invalid as well.
  EXPECT_EQ(Transfer::try_from(committed(1, 1)), tl::unexpected(invalid()));
  auto far_future = with_steps(false);
  // A timestamp with all bits set is out of range and makes the conversion fail.
  far_future.mutable_response()->set_timestamp(~std::uint64_t{0});
  EXPECT_EQ(Transfer::try_from(far_future), tl::unexpected(invalid()));
}

sdk::model::AccountInfo info(const std::string& id, std::string name) {
  sdk::model::AccountInfo wire;
  wire.set_account_id(id);
  wire.set_public_name(std::move(name));
  wire.set_profile_image_url("https://img/1");
  wire.set_code("USD");
  wire.set_display_code("$");
  wire.set_decimal_places(2);
  return wire;
}

// Starts from state 1 (Rejected) and adds a second wire step with amount 6, giving two wire steps.
// Each of the enhanced_count enhanced steps is Alice to Bob with no parents.
EnhancedTransfer enhanced(std::size_t enhanced_count) {
  EnhancedTransfer e{listed(1), {}};
  *e.transfer.add_transfer_steps() = wire_step(k_leaf_b, k_leaf, 6);
  for (std::size_t i = 0; i < enhanced_count; ++i) {
    e.enhanced_steps.push_back({info(k_leaf, "Alice"), std::nullopt, info(k_leaf_b, "Bob"),
                                std::nullopt});
  }
  return e;
}

// The expanded step count is the smaller of the two list lengths. Three enhanced steps give 2, one
// gives 1, and none gives 0. Context bytes 01ab appear as {1, 171}.
TEST(ExpandedTransferTest, PairsStepsUpToTheShorterList) {
  auto transfer = ExpandedTransfer::try_from(enhanced(3));
  ASSERT_TRUE(transfer.has_value());
  ASSERT_EQ(transfer->steps.size(), 2u);
  EXPECT_EQ(transfer->steps[0].from,
            (ExpandedAccount{account(k_leaf), "Alice", "https://img/1", "USD", 2}));
  EXPECT_EQ(transfer->steps[0].to.public_name, "Bob");
  EXPECT_EQ(transfer->steps[1].amount, 6u);  // the wire step's amount, not its accounts
  EXPECT_EQ(transfer->context_id, (std::vector<std::uint8_t>{1, 171}));
  EXPECT_EQ(transfer->status, TransferStatus::Rejected);
  EXPECT_EQ(ExpandedTransfer::try_from(enhanced(1))->steps.size(), 1u);
  EXPECT_EQ(ExpandedTransfer::try_from(enhanced(0))->steps.size(), 0u);
}

// A missing source makes the result invalid even when the target id is bad, so presence is checked
// before the other side's id. A bad state with a good id is invalid. Adding a deep source id then
// yields InvalidDepth, so ids are checked before the state.
TEST(ExpandedTransferTest, MissingDetailsAndBadIdsFail) {
  auto no_target = enhanced(2);
  no_target.enhanced_steps[1].to.reset();
  EXPECT_EQ(ExpandedTransfer::try_from(no_target), tl::unexpected(invalid()));
  auto no_source = enhanced(2);
  no_source.enhanced_steps[0].from.reset();
  no_source.enhanced_steps[0].to->set_account_id(k_short);
  EXPECT_EQ(ExpandedTransfer::try_from(no_source), tl::unexpected(invalid()));
  auto bad_target = enhanced(2);
  bad_target.enhanced_steps[0].to->set_account_id(k_short);
  EXPECT_EQ(ExpandedTransfer::try_from(bad_target),
            tl::unexpected(bad_id(AccountIdError::InvalidLen)));
  auto bad_state = enhanced(2);
  bad_state.transfer.set_state(static_cast<tx::FinalizedTransfer::TransferState>(6));
  EXPECT_EQ(ExpandedTransfer::try_from(bad_state), tl::unexpected(invalid()));
  bad_state.enhanced_steps[0].from->set_account_id(k_deep);
  EXPECT_EQ(ExpandedTransfer::try_from(bad_state),
            tl::unexpected(bad_id(AccountIdError::InvalidDepth)));
}

}  // namespace
}  // namespace qel
