#include "sdk/src/builders/account_filter.h"

#include <utility>

namespace qel {

template <class Marker>
AccountFilter<NamedAction> AccountFilter<Marker>::name(std::string name)
  requires std::same_as<Marker, NoAction>
{
  return AccountFilter<NamedAction>(NamedAction{std::move(name)});
}

template <class Marker>
AccountFilter<Marker>& AccountFilter<Marker>::involves(const AccountId& id) {
  involved_accounts_.push_back(id);
  return *this;
}

template <class Marker>
AccountFilter<Marker>& AccountFilter<Marker>::starting_from(std::uint64_t tx_id) {
  starting_from_ = tx_id;
  return *this;
}

// Member by member rather than `template class`: a whole-class instantiation would also
// instantiate the members whose constraints the marker fails, and some compilers reject that.
template AccountFilter<NamedAction> AccountFilter<NoAction>::name(std::string);
template AccountFilter<NoAction>& AccountFilter<NoAction>::involves(const AccountId&);
template AccountFilter<NoAction>& AccountFilter<NoAction>::starting_from(std::uint64_t);
template AccountFilter<NamedAction>& AccountFilter<NamedAction>::involves(const AccountId&);
template AccountFilter<NamedAction>& AccountFilter<NamedAction>::starting_from(std::uint64_t);

sdk::ObserveAccountsRequest to_observe_accounts_request(AccountFilter<NoAction> filter) {
  sdk::ObserveAccountsRequest request;
  // Absent when unset: a TxId of 0 would be a starting point of its own.
  if (auto start = filter.starting_from()) request.mutable_starting_from()->set_tx_id(*start);
  for (const auto& id : filter.involved_accounts()) request.add_involved_accounts(id.to_bytes());
  return request;
}

sdk::ObserveActionsRequest to_observe_actions_request(AccountFilter<NamedAction> filter) {
  sdk::ObserveActionsRequest request;
  if (auto start = filter.starting_from()) request.mutable_starting_from()->set_tx_id(*start);
  request.set_name(filter.name());
  for (const auto& id : filter.involved_accounts()) request.add_involves_accounts(id.to_bytes());
  return request;
}

}  // namespace qel
