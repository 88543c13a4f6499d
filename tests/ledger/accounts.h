#pragma once

// Account handling: creating ledger accounts in the id hierarchy, changing their settings, and
// the account records that the queries answer with.

#include <string>
#include <string_view>

#include "sdk/model/model.pb.h"
#include "sdk/transaction/transaction.pb.h"
#include "tests/ledger/ledger_state.h"

namespace qel::test_support::ledger {

// The account with a well-formed `id`; INVALID_ACCOUNT_ID or NOT_FOUND otherwise.
protos::Result<Account*, TransactionError> existing_account(LedgerState& state, std::string_view id);

// Creates the account below its parent (a new root without one) and yields its id.
protos::Result<std::string, TransactionError> create_ledger_account(
    LedgerState& state, const sdk::transaction::CreateLedgerAccount& request);

// Freezes or unfreezes; UNMODIFIED_STATE when the account already is in that state.
Outcome set_freeze_state(LedgerState& state, const sdk::transaction::SetFreezeState& request);
// Replaces the instrument with the four given fields.
Outcome set_instrument(LedgerState& state, const sdk::transaction::SetInstrument& request);
// Sets the balance limit (0: none).
Outcome set_balance_limit(LedgerState& state, const sdk::transaction::SetBalanceLimit& request);
// Sets the issuance limit of an issuance account (0: unlimited).
Outcome set_issuance_limit(LedgerState& state, const sdk::transaction::SetIssuanceLimit& request);
// Sets the display code of the account's instrument.
Outcome set_display_code(LedgerState& state, const sdk::transaction::SetDisplayCode& request);
// Replaces the baseline number of commits and the whole list of tiers.
Outcome set_min_commits(LedgerState& state, const sdk::transaction::SetMinCommits& request);

// The display code the ledger reports: the instrument's, or its code when that is empty.
std::string display_code_of(const Account& account);

// The account as GetIndexedAccount answers it.
sdk::transaction::IndexedAccount to_indexed_account(const Account& account);

// The account as GetAccountInfo answers it; names and image come from its metadata document.
sdk::model::AccountInfo to_account_info(const Account& account, const sdk::model::AccountMetadata* metadata);

}  // namespace qel::test_support::ledger
