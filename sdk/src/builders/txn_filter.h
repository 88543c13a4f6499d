#pragma once

#include <concepts>
#include <cstdint>
#include <string>

#include "sdk/api.pb.h"
#include "sdk/src/account/account_id.h"
#include "sdk/transaction/transaction.pb.h"

namespace qel {

// What an actions or transfers filter selects by: an account's 16 id bytes or a context id.
struct TxnSelector {
  enum class Kind { Account, Context };
  Kind kind = Kind::Account;
  std::string bytes;
};

// The kind parts of a transaction-range filter.
// The action list: the action's name and the selector.
struct ActionsFilter {
  std::string name;
  TxnSelector selector;
};
// The transfer lists: the selector, whether child accounts count, and the state (4,
// TRANSFER_STATE_UNSPECIFIED, selects every state).
struct TransferFilter {
  TxnSelector selector;
  bool include_child_accounts = false;
  sdk::transaction::FinalizedTransfer::TransferState state =
      sdk::transaction::FinalizedTransfer::TRANSFER_STATE_UNSPECIFIED;
};
// Grouped transactions of one account.
struct GroupingFilter {
  AccountId account;
};
// The transactions of one context id.
struct TransactionsFilter {
  std::string context_id;
};

// A transaction-range filter: a kind part and the range common to all kinds, new at min_tx 0,
// max_tx 2^64 - 1 and limit 20. Setters replace their field and return the filter; nothing is
// checked (a min above the max is sent as it is).
template <class Kind>
class TxnFilter {
 public:
  // Any kind part with the range at its new values.
  explicit TxnFilter(Kind kind) : kind_(std::move(kind)) {}

  // Actions named `name` of `account`.
  static TxnFilter by_account(std::string name, const AccountId& account)
    requires std::same_as<Kind, ActionsFilter>;
  // Actions named `name` of the context id.
  static TxnFilter by_context_id(std::string name, std::string context_id)
    requires std::same_as<Kind, ActionsFilter>;
  // Transfers of `account`, or the grouped transactions of `account`.
  static TxnFilter by_account(const AccountId& account)
    requires std::same_as<Kind, TransferFilter> || std::same_as<Kind, GroupingFilter>;
  // Transfers, or transactions, of the context id.
  static TxnFilter by_context_id(std::string context_id)
    requires std::same_as<Kind, TransferFilter> || std::same_as<Kind, TransactionsFilter>;

  TxnFilter& min_tx(std::uint64_t tx_id);
  TxnFilter& max_tx(std::uint64_t tx_id);
  TxnFilter& limit(std::uint64_t limit);
  TxnFilter& include_child_accounts(bool include)
    requires std::same_as<Kind, TransferFilter>;
  TxnFilter& state(sdk::transaction::FinalizedTransfer::TransferState state)
    requires std::same_as<Kind, TransferFilter>;

  std::uint64_t min_tx() const { return min_tx_; }
  std::uint64_t max_tx() const { return max_tx_; }
  std::uint64_t limit() const { return limit_; }
  const Kind& kind() const& { return kind_; }
  Kind kind() && { return std::move(kind_); }

 private:
  Kind kind_;
  std::uint64_t min_tx_ = 0;
  std::uint64_t max_tx_ = ~std::uint64_t{0};
  std::uint64_t limit_ = 20;
};

// The request records of the list operations, field for field.
sdk::transaction::ListActionsRequest to_list_actions_request(TxnFilter<ActionsFilter> filter);
sdk::transaction::ListTransferRequest to_list_transfer_request(TxnFilter<TransferFilter> filter);
// With an empty `tx_ids`.
sdk::ListTransactionsRequest to_list_transactions_request(TxnFilter<TransactionsFilter> filter);
// `limit` becomes `limit_groups`.
sdk::GroupTransactionsRequest to_group_transactions_request(TxnFilter<GroupingFilter> filter);

}  // namespace qel
