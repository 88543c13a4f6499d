/*
 * Applies account transactions to the in-memory ledger state and renders accounts for the queries.
 * Every handler resolves its target through existing_account and refuses without touching state
 * when a check fails. Creation draws the next free index from a counter, kept on the state for
 * roots and on the parent for children. That counter and the parent's child counts move only once
 * every check has passed.
 */
#include "tests/ledger/accounts.h"

#include <algorithm>

#include "tests/ledger/account_ids.h"
#include "tests/support/hex_bytes.h"

namespace qel::test_support::ledger {

protos::Result<Account*, TransactionError> existing_account(LedgerState& state, std::string_view id) {
  if (!is_valid_account_id(id)) return refuse(TransactionError::INVALID_ACCOUNT_ID, "invalid account id");
  Account* account = state.find_account(id);
  if (account == nullptr) return refuse(TransactionError::NOT_FOUND, "account not found: " + to_hex(id));
  return account;
}

protos::Result<std::string, TransactionError> create_ledger_account(
    LedgerState& state, const sdk::transaction::CreateLedgerAccount& request) {
  Account account;
  if (request.parent_id().empty()) {
    // The id stores only the low byte of the root index, so roots stop at 255; a refusal leaves
    // the counter as it was.
    if (state.next_root_index > k_max_root_index) {
      return refuse(TransactionError::INVALID_ACCOUNT_ID, "no root account index left");
    }
    account.id = root_account_id(state.next_root_index++);
  } else {
    auto parent = existing_account(state, request.parent_id());
    if (!parent) return tl::unexpected(std::move(parent.error()));
    Account& above = **parent;
    // Children of either kind hang only under issuance accounts.
    if (!above.is_issuance()) {
      return refuse(TransactionError::INVALID_ACCOUNT_ID, "parent is not an issuance account");
    }
    if (request.issuance()) {
      // This is checked before the index bound, so a depth-3 parent reports
      // ACCOUNT_DEPTH_EXCEEDED. It also backs the dereference below, since issuance_child_id
      // yields none only at depth 3.
      if (account_depth(above.id) >= k_max_depth) {
        return refuse(TransactionError::ACCOUNT_DEPTH_EXCEEDED, "");
      }
      if (above.next_level_index > k_max_level_index) {
        return refuse(TransactionError::INVALID_ACCOUNT_ID, "no account index left below the parent");
      }
      // The post-increment uses the current index and reserves the next one for the following
      // child.
      account.id = *issuance_child_id(above.id, above.next_level_index++);
      ++above.non_leaf_children;
    } else {
      if (above.next_leaf_index > k_max_leaf_index) {
        return refuse(TransactionError::INVALID_ACCOUNT_ID, "no account index left below the parent");
      }
      // Leaf and issuance children draw from separate counters, so both can get the same index
      // number. Their ids still differ, because byte 15 carries the leaf bit for one and the
      // deeper depth for the other.
      account.id = leaf_child_id(above.id, above.next_leaf_index++);
      ++above.leaf_children;
    }
    account.parent_id = above.id;
    // An account without an instrument of its own holds its parent's.
    account.instrument = above.instrument;
  }
  // This runs after the inherited copy, so a request's own instrument overrides the parent's; a
  // root created without one has none.
  if (request.has_instrument()) account.instrument = request.instrument();
  account.frozen = request.frozen();
  account.balance_limit = request.balance_limit();
  account.issuance_limit = request.issuance_limit();
  account.min_commits = request.min_commits();
  account.commit_thresholds.assign(request.commit_thresholds().begin(), request.commit_thresholds().end());
  // The id is copied before the move, so the moved-from account is not read again.
  std::string id = account.id;
  state.accounts.emplace(id, std::move(account));
  return id;
}

Outcome set_freeze_state(LedgerState& state, const sdk::transaction::SetFreezeState& request) {
  auto account = existing_account(state, request.account_id());
  if (!account) return tl::unexpected(std::move(account.error()));
  // Asking for the state the account is already in is refused, so a repeated freeze shows up as an
  // error rather than a no-op.
  if ((*account)->frozen == request.frozen()) return refuse(TransactionError::UNMODIFIED_STATE, "");
  (*account)->frozen = request.frozen();
  return {};
}

Outcome set_instrument(LedgerState& state, const sdk::transaction::SetInstrument& request) {
  auto account = existing_account(state, request.account_id());
  if (!account) return tl::unexpected(std::move(account.error()));
  // A fresh instrument is built here, so any field outside these four is cleared rather than kept.
  sdk::transaction::Instrument instrument;
  instrument.set_code(request.code());
  instrument.set_decimal_places(request.decimal_places());
  instrument.set_description(request.description());
  instrument.set_display_code(request.display_code());
  (*account)->instrument = std::move(instrument);
  return {};
}

Outcome set_balance_limit(LedgerState& state, const sdk::transaction::SetBalanceLimit& request) {
  auto account = existing_account(state, request.account_id());
  if (!account) return tl::unexpected(std::move(account.error()));
  (*account)->balance_limit = request.balance_limit();
  return {};
}

Outcome set_issuance_limit(LedgerState& state, const sdk::transaction::SetIssuanceLimit& request) {
  auto account = existing_account(state, request.account_id());
  if (!account) return tl::unexpected(std::move(account.error()));
  // Only issuance accounts take an issuance limit; any other account is left as it was.
  if (!(*account)->is_issuance()) {
    return refuse(TransactionError::INVALID_ACCOUNT_ID, "not an issuance account");
  }
  (*account)->issuance_limit = request.issuance_limit();
  return {};
}

Outcome set_display_code(LedgerState& state, const sdk::transaction::SetDisplayCode& request) {
  auto account = existing_account(state, request.account_id());
  if (!account) return tl::unexpected(std::move(account.error()));
  // An account without an instrument gets an empty one, so afterwards it has a display code and an
  // empty code.
  if (!(*account)->instrument) (*account)->instrument.emplace();
  (*account)->instrument->set_display_code(request.display_code());
  return {};
}

Outcome set_min_commits(LedgerState& state, const sdk::transaction::SetMinCommits& request) {
  auto account = existing_account(state, request.account_id());
  if (!account) return tl::unexpected(std::move(account.error()));
  (*account)->min_commits = request.min_commits();
  (*account)->commit_thresholds.assign(request.commit_thresholds().begin(),
                                       request.commit_thresholds().end());
  return {};
}

std::string display_code_of(const Account& account) {
  // Example: code USD with an empty display code reports USD, and no instrument at all reports the
  // empty string.
  if (!account.instrument) return {};
  return account.instrument->display_code().empty() ? account.instrument->code()
                                                      : account.instrument->display_code();
}

sdk::transaction::IndexedAccount to_indexed_account(const Account& account) {
  sdk::transaction::IndexedAccount indexed;
  indexed.set_id(account.id);
  // The issuance part is filled only for issuance accounts, so a leaf's answer has none.
  if (account.is_issuance()) {
    auto* issuance = indexed.mutable_issuance();
    issuance->set_issued_balance(account.issued_balance);
    issuance->set_non_leaf_children(account.non_leaf_children);
    issuance->set_leaf_children(account.leaf_children);
    issuance->set_issuance_limit(account.issuance_limit);
  }
  indexed.set_balance(account.balance);
  indexed.set_frozen(account.frozen);
  // Every account reports an instrument, empty when none was ever given.
  *indexed.mutable_instrument() = account.instrument.value_or(sdk::transaction::Instrument());
  indexed.set_balance_limit(account.balance_limit);
  indexed.set_locked_balance(account.locked_balance);
  // Example: a balance of 100 with 30 locked reports 70 available.
  indexed.set_available_balance(account.balance - account.locked_balance);
  indexed.set_display_code(display_code_of(account));
  // A stored 0 is reported as 1, so every account shows at least one commit.
  indexed.set_min_commits(std::max<std::uint32_t>(account.min_commits, 1));
  for (const auto& tier : account.commit_thresholds) *indexed.add_commit_thresholds() = tier;
  return indexed;
}

sdk::model::AccountInfo to_account_info(const Account& account,
                                        const sdk::model::AccountMetadata* metadata) {
  sdk::model::AccountInfo info;
  info.set_account_id(account.id);
  info.set_parent_account_id(account.parent_id);
  // Without metadata, the public name and image stay unset; everything else comes from the account
  // itself.
  if (metadata != nullptr) {
    info.set_public_name(metadata->public_name());
    info.set_profile_image_url(metadata->profile_image_url());
  }
  if (account.instrument) {
    info.set_code(account.instrument->code());
    info.set_decimal_places(account.instrument->decimal_places());
  }
  info.set_display_code(display_code_of(account));
  return info;
}

}  // namespace qel::test_support::ledger
