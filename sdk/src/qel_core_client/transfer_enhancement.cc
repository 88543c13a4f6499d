// Transfer enhancement, the same for every transport: the account details of every step and of
// the steps' parents, looked up through the client's own `get_raw_account_info`. A lookup that
// fails leaves its details absent and never fails the enhancement; the conversion into the
// expanded records reports a missing account later.

#include <functional>
#include <utility>

#include "sdk/src/qel_core_client.h"
#include "sdk/src/qel_core_client/join_all.h"

namespace qel {
namespace {

using Lookup = std::optional<sdk::model::AccountInfo>;

// The account information of `id`, or nothing when the lookup fails (its error is dropped).
Lookup look_up(const QelCoreClient& client, std::string id) {
  auto info = client.get_raw_account_info(std::move(id));
  if (!info) return std::nullopt;
  return std::move(*info);
}

// Looks up the two ids at once; an absent id makes no request and gives nothing.
std::pair<Lookup, Lookup> look_up_pair(const QelCoreClient& client,
                                       std::optional<std::string> first,
                                       std::optional<std::string> second) {
  if (!first || !second) {  // at most one request: it needs no other thread
    Lookup a = first ? look_up(client, std::move(*first)) : std::nullopt;
    Lookup b = second ? look_up(client, std::move(*second)) : std::nullopt;
    return {std::move(a), std::move(b)};
  }
  auto task = [&client](std::optional<std::string> id) -> std::function<Lookup()> {
    return [&client, id = std::move(id)] { return look_up(client, *id); };
  };
  std::vector<std::function<Lookup()>> tasks;
  tasks.push_back(task(std::move(first)));
  tasks.push_back(task(std::move(second)));
  auto found = join_all(std::move(tasks));
  return {std::move(found[0]), std::move(found[1])};
}

// The parent's id when the account names one.
std::optional<std::string> parent_of(const Lookup& info) {
  if (!info || info->parent_account_id().empty()) return std::nullopt;
  return info->parent_account_id();
}

}  // namespace

Result<EnhancedTransferStep> QelCoreClient::enhance_transfer_step(
    const sdk::transaction::TransferStep& step) const {
  // The bytes go to the lookup as they are, without being read as an account id.
  auto [from, to] = look_up_pair(*this, step.from_account_id(), step.to_account_id());
  // The parents only once both accounts are known; the parent comes from the ledger's answer,
  // not from the layout of the id.
  auto [from_parent, to_parent] = look_up_pair(*this, parent_of(from), parent_of(to));
  return EnhancedTransferStep{std::move(from), std::move(from_parent), std::move(to),
                              std::move(to_parent)};
}

Result<EnhancedTransfer> QelCoreClient::enhance_transfer(
    sdk::transaction::FinalizedTransfer transfer) const {
  EnhancedTransfer enhanced;
  enhanced.enhanced_steps.reserve(static_cast<std::size_t>(transfer.transfer_steps_size()));
  // One step at a time: at most two lookups of one transfer are in flight.
  for (const auto& step : transfer.transfer_steps()) {
    auto done = enhance_transfer_step(step);
    if (!done) return fail(std::move(done.error()));
    enhanced.enhanced_steps.push_back(std::move(*done));
  }
  enhanced.transfer = std::move(transfer);
  return enhanced;
}

Result<std::vector<EnhancedTransfer>> QelCoreClient::enhance_transfers(
    std::vector<sdk::transaction::FinalizedTransfer> transfers) const {
  std::vector<std::function<Result<EnhancedTransfer>()>> tasks;
  tasks.reserve(transfers.size());
  for (auto& transfer : transfers) {
    tasks.push_back([this, &transfer] { return enhance_transfer(std::move(transfer)); });
  }
  // Every transfer at once, up to the shared bound on calls in flight; join_all waits for all.
  std::vector<EnhancedTransfer> enhanced;
  enhanced.reserve(tasks.size());
  for (auto& result : join_all(std::move(tasks))) {
    if (!result) return fail(std::move(result.error()));
    enhanced.push_back(std::move(*result));
  }
  return enhanced;
}

}  // namespace qel
