/*
 * TxnFilter<Kind> pairs a kind part with a transaction range and a limit. Static factories build
 * the kind part, turning accounts and context ids into a TxnSelector through two local helpers.
 * The requires clauses give each kind only the factories and setters that fit it. Each
 * to_*_request function reads the range first and then moves the kind part into the request.
 * Members are defined here, so the explicit instantiations below decide which kind and member
 * pairs other code can link to.
 */
#include "sdk/src/builders/txn_filter.h"

#include <utility>

namespace qel {
namespace {

// This stores the account's id bytes at once, so the selector keeps no AccountId afterwards.
TxnSelector by_account_bytes(const AccountId& account) {
  return TxnSelector{TxnSelector::Kind::Account, account.to_bytes()};
}

TxnSelector by_context_bytes(std::string context_id) {
  return TxnSelector{TxnSelector::Kind::Context, std::move(context_id)};
}

}  // namespace

template <class Kind>
TxnFilter<Kind> TxnFilter<Kind>::by_account(std::string name, const AccountId& account)
  requires std::same_as<Kind, ActionsFilter>
{
  return TxnFilter(ActionsFilter{std::move(name), by_account_bytes(account)});
}

template <class Kind>
TxnFilter<Kind> TxnFilter<Kind>::by_context_id(std::string name, std::string context_id)
  requires std::same_as<Kind, ActionsFilter>
{
  return TxnFilter(ActionsFilter{std::move(name), by_context_bytes(std::move(context_id))});
}

template <class Kind>
TxnFilter<Kind> TxnFilter<Kind>::by_account(const AccountId& account)
  requires std::same_as<Kind, TransferFilter> || std::same_as<Kind, GroupingFilter>
{
  // if constexpr is needed because the two branches build different kind types; a plain if would
  // have to compile GroupingFilter{account} into a TransferFilter result. The grouping kind keeps
  // the AccountId itself and turns it into bytes only at conversion.
  if constexpr (std::same_as<Kind, TransferFilter>) {
    // The kind is default-constructed first, so include_child_accounts stays false and the state
    // stays unspecified; only the selector is filled in.
    TransferFilter kind;
    kind.selector = by_account_bytes(account);
    return TxnFilter(std::move(kind));
  } else {
    return TxnFilter(GroupingFilter{account});
  }
}

template <class Kind>
TxnFilter<Kind> TxnFilter<Kind>::by_context_id(std::string context_id)
  requires std::same_as<Kind, TransferFilter> || std::same_as<Kind, TransactionsFilter>
{
  if constexpr (std::same_as<Kind, TransferFilter>) {
    TransferFilter kind;
    kind.selector = by_context_bytes(std::move(context_id));
    return TxnFilter(std::move(kind));
  } else {
    // The transactions kind holds the raw context id rather than a selector.
    return TxnFilter(TransactionsFilter{std::move(context_id)});
  }
}

template <class Kind>
TxnFilter<Kind>& TxnFilter<Kind>::min_tx(std::uint64_t tx_id) {
  min_tx_ = tx_id;
  return *this;
}

template <class Kind>
TxnFilter<Kind>& TxnFilter<Kind>::max_tx(std::uint64_t tx_id) {
  max_tx_ = tx_id;
  return *this;
}

template <class Kind>
TxnFilter<Kind>& TxnFilter<Kind>::limit(std::uint64_t limit) {
  // Because limit_ starts at 20, a filter that never calls this asks for 20 items, or 20 groups
  // for the grouping kind.
  limit_ = limit;
  return *this;
}

template <class Kind>
TxnFilter<Kind>& TxnFilter<Kind>::include_child_accounts(bool include)
  requires std::same_as<Kind, TransferFilter>
{
  // The requires clause guarantees that kind_ is a TransferFilter here, so this field exists.
  kind_.include_child_accounts = include;
  return *this;
}

template <class Kind>
TxnFilter<Kind>& TxnFilter<Kind>::state(sdk::transaction::FinalizedTransfer::TransferState state)
  requires std::same_as<Kind, TransferFilter>
{
  kind_.state = state;
  return *this;
}

// Member by member rather than `template class`: a whole-class instantiation would also
// instantiate the members whose constraints the kind fails, and some compilers reject that.
template TxnFilter<ActionsFilter> TxnFilter<ActionsFilter>::by_account(std::string,
                                                                        const AccountId&);
template TxnFilter<ActionsFilter> TxnFilter<ActionsFilter>::by_context_id(std::string,
                                                                           std::string);
template TxnFilter<TransferFilter> TxnFilter<TransferFilter>::by_account(const AccountId&);
template TxnFilter<TransferFilter> TxnFilter<TransferFilter>::by_context_id(std::string);
template TxnFilter<TransferFilter>& TxnFilter<TransferFilter>::include_child_accounts(bool);
template TxnFilter<TransferFilter>& TxnFilter<TransferFilter>::state(
    sdk::transaction::FinalizedTransfer::TransferState);
template TxnFilter<GroupingFilter> TxnFilter<GroupingFilter>::by_account(const AccountId&);
template TxnFilter<TransactionsFilter> TxnFilter<TransactionsFilter>::by_context_id(std::string);

// The range setters, for every kind.
template TxnFilter<ActionsFilter>& TxnFilter<ActionsFilter>::min_tx(std::uint64_t);
template TxnFilter<ActionsFilter>& TxnFilter<ActionsFilter>::max_tx(std::uint64_t);
template TxnFilter<ActionsFilter>& TxnFilter<ActionsFilter>::limit(std::uint64_t);
template TxnFilter<TransferFilter>& TxnFilter<TransferFilter>::min_tx(std::uint64_t);
template TxnFilter<TransferFilter>& TxnFilter<TransferFilter>::max_tx(std::uint64_t);
template TxnFilter<TransferFilter>& TxnFilter<TransferFilter>::limit(std::uint64_t);
template TxnFilter<GroupingFilter>& TxnFilter<GroupingFilter>::min_tx(std::uint64_t);
template TxnFilter<GroupingFilter>& TxnFilter<GroupingFilter>::max_tx(std::uint64_t);
template TxnFilter<GroupingFilter>& TxnFilter<GroupingFilter>::limit(std::uint64_t);
template TxnFilter<TransactionsFilter>& TxnFilter<TransactionsFilter>::min_tx(std::uint64_t);
template TxnFilter<TransactionsFilter>& TxnFilter<TransactionsFilter>::max_tx(std::uint64_t);
template TxnFilter<TransactionsFilter>& TxnFilter<TransactionsFilter>::limit(std::uint64_t);

sdk::transaction::ListActionsRequest to_list_actions_request(TxnFilter<ActionsFilter> filter) {
  sdk::transaction::ListActionsRequest request;
  request.set_limit(filter.limit());
  request.set_min_tx_id(filter.min_tx());
  request.set_max_tx_id(filter.max_tx());
  // The range values are read before this line. The rvalue kind() moves out only the kind part and
  // leaves the filter's range fields untouched.
  ActionsFilter kind = std::move(filter).kind();
  request.set_name(std::move(kind.name));
  // The selector's kind decides which one of account_id and context_id is set. For example,
  // by_context_id("pay", "c1") sets name "pay" and context_id "c1" and leaves account_id empty.
  if (kind.selector.kind == TxnSelector::Kind::Account) {
    request.set_account_id(std::move(kind.selector.bytes));
  } else {
    request.set_context_id(std::move(kind.selector.bytes));
  }
  return request;
}

sdk::transaction::ListTransferRequest to_list_transfer_request(TxnFilter<TransferFilter> filter) {
  sdk::transaction::ListTransferRequest request;
  request.set_limit(filter.limit());
  request.set_min_tx_id(filter.min_tx());
  request.set_max_tx_id(filter.max_tx());
  TransferFilter kind = std::move(filter).kind();
  if (kind.selector.kind == TxnSelector::Kind::Account) {
    request.set_account_id(std::move(kind.selector.bytes));
  } else {
    request.set_context_id(std::move(kind.selector.bytes));
  }
  request.set_include_child_accounts(kind.include_child_accounts);
  // The state is sent as stored, so a filter that never set it sends TRANSFER_STATE_UNSPECIFIED.
  request.set_state(kind.state);
  return request;
}

sdk::ListTransactionsRequest to_list_transactions_request(TxnFilter<TransactionsFilter> filter) {
  sdk::ListTransactionsRequest request;
  request.set_limit(filter.limit());
  request.set_min_tx_id(filter.min_tx());
  request.set_max_tx_id(filter.max_tx());
  // The context id is moved straight out of the rvalue kind part; this kind uses no selector.
  request.set_context_id(std::move(filter).kind().context_id);
  return request;
}

sdk::GroupTransactionsRequest to_group_transactions_request(TxnFilter<GroupingFilter> filter) {
  sdk::GroupTransactionsRequest request;
  // The AccountId kept by the grouping kind is turned into bytes only here. The kind is read
  // through the const accessor because nothing in it needs moving.
  request.set_account_id(filter.kind().account.to_bytes());
  request.set_limit_groups(filter.limit());
  request.set_min_tx_id(filter.min_tx());
  request.set_max_tx_id(filter.max_tx());
  return request;
}

}  // namespace qel
