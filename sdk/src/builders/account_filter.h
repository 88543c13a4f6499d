#pragma once

#include <concepts>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sdk/api.pb.h"
#include "sdk/src/account/account_id.h"

namespace qel {

// Marks the plain observation filter (accounts, transfers, transactions, metrics).
struct NoAction {};
// Marks the action observation filter, which also names the action.
struct NamedAction {
  std::string name;
};

// The filter of the observation streams: the accounts to watch, in order (repeats kept), and
// the transaction id to start from (absent when new). `AccountFilter<>` is the plain flavour,
// `AccountFilter<NamedAction>` the named-action flavour.
template <class Marker = NoAction>
class AccountFilter {
 public:
  // An empty plain filter.
  AccountFilter()
    requires std::same_as<Marker, NoAction>
  = default;

  // A named-action filter with a copy of `name`, no accounts and no starting point.
  static AccountFilter<NamedAction> name(std::string name)
    requires std::same_as<Marker, NoAction>;

  // Appends the account at the end, even when it is already listed.
  AccountFilter& involves(const AccountId& id);
  // Sets the transaction id to start from.
  AccountFilter& starting_from(std::uint64_t tx_id);

  const std::vector<AccountId>& involved_accounts() const { return involved_accounts_; }
  std::optional<std::uint64_t> starting_from() const { return starting_from_; }
  // The action's name.
  const std::string& name() const
    requires std::same_as<Marker, NamedAction>
  {
    return marker_.name;
  }

 private:
  template <class>
  friend class AccountFilter;
  explicit AccountFilter(Marker marker) : marker_(std::move(marker)) {}

  std::optional<std::uint64_t> starting_from_;
  std::vector<AccountId> involved_accounts_;
  Marker marker_;
};

// `starting_from` as a TxId (absent when the filter has none) and the accounts' 16-byte ids in
// order.
sdk::ObserveAccountsRequest to_observe_accounts_request(AccountFilter<NoAction> filter);
// The same, plus the action's name; the accounts go to `involves_accounts`.
sdk::ObserveActionsRequest to_observe_actions_request(AccountFilter<NamedAction> filter);

}  // namespace qel
