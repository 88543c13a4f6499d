/*
 * Builds an ExpandedTransfer from a listed transfer and its looked-up account details, pairing
 * each wire step with its details by position. The timestamp is converted first, then the steps in
 * order, then the state, and the first failure ends the conversion. Steps beyond the shorter of
 * the two lists are dropped.
 */
#include "sdk/src/types/expanded_transfer.h"

#include <algorithm>

#include "sdk/src/types/timestamp.h"

namespace qel {
namespace {

// The name, image URL and code are moved out of the details, leaving those strings empty in the
// caller's copy.
Result<ExpandedAccount> expand(sdk::model::AccountInfo& info) {
  auto id = AccountId::try_from_be_slice(info.account_id());
  if (!id) return fail(id.error());
  return ExpandedAccount{*id, std::move(*info.mutable_public_name()),
                         std::move(*info.mutable_profile_image_url()),
                         std::move(*info.mutable_code()), info.decimal_places()};
}

}  // namespace

Result<ExpandedTransferStep> ExpandedTransferStep::try_from(
    EnhancedTransferStep enhanced, const sdk::transaction::TransferStep& wire) {
  // The source and target details are required; the parent details are not used.
  if (!enhanced.from) return fail(QelError::invalid_transaction());
  if (!enhanced.to) return fail(QelError::invalid_transaction());
  auto from = expand(*enhanced.from);
  if (!from) return fail(std::move(from.error()));
  auto to = expand(*enhanced.to);
  if (!to) return fail(std::move(to.error()));
  return ExpandedTransferStep{std::move(*from), std::move(*to), wire.amount()};
}

Result<ExpandedTransfer> ExpandedTransfer::try_from(EnhancedTransfer enhanced) {
  auto& wire = enhanced.transfer;
  auto timestamp = time_from_micros(wire.timestamp());
  if (!timestamp) return fail(std::move(timestamp.error()));
  ExpandedTransfer transfer;
  // Only positions present in both lists become steps; for example, three wire steps with two
  // details give two steps.
  const std::size_t count = std::min(enhanced.enhanced_steps.size(),
                                     static_cast<std::size_t>(wire.transfer_steps_size()));
  transfer.steps.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    auto step = ExpandedTransferStep::try_from(std::move(enhanced.enhanced_steps[i]),
                                               wire.transfer_steps(static_cast<int>(i)));
    if (!step) return fail(std::move(step.error()));
    transfer.steps.push_back(std::move(*step));
  }
  auto status = transfer_status_from_wire(wire.state());
  if (!status) return fail(std::move(status.error()));
  transfer.tx_id = wire.tx_id();
  transfer.context_id = byte_list(wire.context_id());
  transfer.timestamp = *timestamp;
  // Success only means the wire carries no error; it is set apart from the status.
  transfer.success = !wire.has_error();
  transfer.status = *status;
  return transfer;
}

}  // namespace qel
