#pragma once

// The transaction service: one signed envelope in, one TransactionResponse out.
//
// A refusal before execution (a signature that does not verify, a payload that does not decode,
// a nonce already used, no transaction kind) gets no transaction id and leaves no trace. A
// refusal during execution (an insufficient balance, a document that already exists, ...) is a
// finalized transaction like an accepted one, with the error in its response; it changes no
// other state.

#include <cstddef>

#include "sdk/api.pb.h"
#include "sdk/transaction/transaction.pb.h"
#include "tests/ledger/ledger_state.h"

namespace qel::test_support::ledger {

// Runs one transaction the way CreateTransaction does.
sdk::transaction::TransactionResponse submit_transaction(LedgerState& state,
                                                         const sdk::RequestEnvelope& envelope);

// The number of document operations in an envelope's payload; 0 when it carries none or does
// not decode.
std::size_t document_operation_count(const sdk::RequestEnvelope& envelope);

}  // namespace qel::test_support::ledger
