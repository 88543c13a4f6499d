/*
 * Builds Transfer records either from a listed FinalizedTransfer, which carries its own steps and
 * state, or from a committed FinalizedTransaction, whose status and steps depend on the request's
 * data kind. Token issues, token redemptions and lock redemptions carry no wire steps, so helpers
 * build them from the ids involved, using an account's root as the other side. Each conversion
 * returns its first failure.
 */
#include "sdk/src/types/transfer.h"

#include "protos/src/codec.h"
#include "protos/src/metadata.h"
#include "sdk/metadata.pb.h"
#include "sdk/src/types/convert_list.h"
#include "sdk/src/types/timestamp.h"

namespace qel {
namespace {

namespace tx = sdk::transaction;
using Data = tx::TransactionData;

QelError invalid() { return QelError::invalid_transaction(); }

// Depth 0, no leaf: the first byte of `id` and fifteen zero bytes.
AccountId root_of(const AccountId& id) {
  return *AccountId::from_indexes(id.root_index(), {}, std::nullopt);
}

// The single step of a token issue: from the account to its root.
Result<std::vector<TransferStep>> token_steps(const tx::CreateToken& token) {
  auto from = AccountId::try_from_be_slice(token.account_id());
  if (!from) return fail(from.error());
  TransferStep step{*from, root_of(*from), token.value(), {}};
  step.metadata.push_back(protos::any(sdk::metadata::TokenWithdraw()));
  return std::vector<TransferStep>{std::move(step)};
}

// One step per redeemed input: from the root of the redeeming account to that account.
Result<std::vector<TransferStep>> redeem_steps(const tx::RedeemToken& redeem) {
  // A redeem without a token or token data fails before the account id is checked. A token with no
  // inputs yields an empty step list, not an error.
  if (!redeem.has_token() || !redeem.token().has_data()) return fail(invalid());
  auto to = AccountId::try_from_be_slice(redeem.account_id());
  if (!to) return fail(to.error());
  std::vector<TransferStep> steps;
  for (const auto& input : redeem.token().data().inputs()) {
    sdk::metadata::OfflineTransfer offline;
    offline.set_input(input.input());
    TransferStep step{root_of(*to), *to, input.value(), {}};
    step.metadata.push_back(protos::any(offline));
    steps.push_back(std::move(step));
  }
  return steps;
}

// One step per redemption: from the holder to the issuance account, without metadata.
Result<std::vector<TransferStep>> lock_steps(const tx::RedeemLocksForCycle& redeem) {
  std::vector<TransferStep> steps;
  for (const auto& wire : redeem.steps()) {
    // The holder id and then the issuance id are checked for each step, and the first bad id among
    // all steps ends the conversion.
    auto from = AccountId::try_from_be_slice(wire.holder_account_id());
    if (!from) return fail(from.error());
    auto to = AccountId::try_from_be_slice(wire.issuance_account_id());
    if (!to) return fail(to.error());
    steps.push_back(TransferStep{*from, *to, wire.amount(), {}});
  }
  return steps;
}

}  // namespace

Result<Transfer> Transfer::try_from(tx::FinalizedTransfer wire) {
  // The order of checks decides which error wins: timestamp, then steps, then state. A transfer
  // with both a bad step id and a bad state reports the id.
  auto timestamp = time_from_micros(wire.timestamp());
  if (!timestamp) return fail(std::move(timestamp.error()));
  auto steps = try_from_list<TransferStep>(std::move(*wire.mutable_transfer_steps()));
  if (!steps) return fail(std::move(steps.error()));
  auto status = transfer_status_from_wire(wire.state());
  if (!status) return fail(std::move(status.error()));
  Transfer transfer;
  transfer.tx_id = wire.tx_id();
  transfer.context_id = HexBytes{std::move(*wire.mutable_context_id())};
  transfer.timestamp = *timestamp;
  transfer.steps = std::move(*steps);
  transfer.success = !wire.has_error();
  transfer.status = *status;
  return transfer;
}

Result<Transfer> Transfer::try_from(sdk::FinalizedTransaction wire) {
  // Unlike the listed form, this form also needs a response: the tx id, timestamp and error flag
  // come from it, and the context id comes from the request.
  if (!wire.has_response() || !wire.has_request()) return fail(invalid());
  auto& request = *wire.mutable_request();
  auto& response = *wire.mutable_response();
  Transfer transfer;
  transfer.context_id = HexBytes{std::move(*request.mutable_context_id())};
  transfer.tx_id = response.tx_id();
  auto timestamp = time_from_micros(response.timestamp());
  if (!timestamp) return fail(std::move(timestamp.error()));
  transfer.timestamp = *timestamp;
  transfer.success = !response.has_error();
  // Checked after the response fields, but because time_from_micros also fails with
  // InvalidTransaction, this order never changes the error.
  if (!request.has_data()) return fail(invalid());
  auto& data = *request.mutable_data();

  // Starts as an empty success so each case only assigns it. The default case returns before it is
  // ever read.
  Result<std::vector<TransferStep>> steps = std::vector<TransferStep>{};
  switch (data.data_case()) {
    case Data::kTransfer:
      // Plain transfers and the three synthesized kinds are Accepted outright; an initiated
      // transfer is Pending.
      transfer.status = TransferStatus::Accepted;
      steps = try_from_list<TransferStep>(
          std::move(*data.mutable_transfer()->mutable_transfer_steps()));
      break;
    case Data::kInitiateTransfer:
      transfer.status = TransferStatus::Pending;
      steps = try_from_list<TransferStep>(
          std::move(*data.mutable_initiate_transfer()->mutable_transfer_steps()));
      break;
    case Data::kCommitTransfer: {
      // The status is settled before the committed steps are looked at; a failed commit left
      // the transfer pending whatever state it asked for.
      if (transfer.success) {
        // For example, a successful commit asking for state 1 becomes Rejected, and one asking for
        // state 7 fails as InvalidTransaction.
        auto status = transfer_status_from_wire(data.commit_transfer().new_state());
        if (!status) return fail(std::move(status.error()));
        transfer.status = *status;
      } else {
        transfer.status = TransferStatus::Pending;
      }
      // The committed steps live in the response, not the request, so a commit without them fails
      // even after its status is set.
      if (!response.has_transfer_committed()) return fail(invalid());
      steps = try_from_list<TransferStep>(
          std::move(*response.mutable_transfer_committed()->mutable_transfer_steps()));
      break;
    }
    case Data::kCreateToken:
      transfer.status = TransferStatus::Accepted;
      steps = token_steps(data.create_token());
      break;
    case Data::kRedeemToken:
      transfer.status = TransferStatus::Accepted;
      steps = redeem_steps(data.redeem_token());
      break;
    case Data::kRedeemLocksForCycle:
      transfer.status = TransferStatus::Accepted;
      steps = lock_steps(data.redeem_locks_for_cycle());
      break;
    default:
      return fail(invalid());
  }
  // A step failure, such as a bad account id, is returned in place of the partly filled transfer.
  if (!steps) return fail(std::move(steps.error()));
  transfer.steps = std::move(*steps);
  return transfer;
}

}  // namespace qel
