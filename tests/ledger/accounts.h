#pragma once

// Account handling: creating ledger accounts in the id hierarchy, changing their settings, and
// the account records that the queries answer with.

#include <string>
#include <string_view>

#include "sdk/model/model.pb.h"
#include "sdk/transaction/transaction.pb.h"
#include "tests/ledger/ledger_state.h"

namespace qel::testing::ledger {

// The account with a well-formed `id`; INVALID_ACCOUNT_ID or NOT_FOUND otherwise.
protos::Result<Account*, TransactionError> existing_account(LedgerState& state, std::string_view id);

// Creates the account below its parent (a new root without one) and yields its id.
protos::Result<std::string, TransactionError> create_ledger_account(
    LedgerState& state, const sdk::transaction::CreateLedgerAccount& request);

Outcome set_freeze_state(LedgerState& state, const sdk::transaction::SetFreezeState& request);
Outcome set_instrument(LedgerState& state, const sdk::transaction::SetInstrument& request);
Outcome set_balance_limit(LedgerState& state, const sdk::transaction::SetBalanceLimit& request);
Outcome set_issuance_limit(LedgerState& state, const sdk::transaction::SetIssuanceLimit& request);
Outcome set_display_code(LedgerState& state, const sdk::transaction::SetDisplayCode& request);
Outcome set_min_commits(LedgerState& state, const sdk::transaction::SetMinCommits& request);

// The display code the ledger reports: the instrument's, or its code when that is empty.
std::string display_code_of(const Account& account);

// The account as GetIndexedAccount answers it.
sdk::transaction::IndexedAccount to_indexed_account(const Account& account);

// The account as GetAccountInfo answers it; names and image come from its metadata document.
sdk::model::AccountInfo to_account_info(const Account& account, const sdk::model::AccountMetadata* metadata);

}  // namespace qel::testing::ledger
