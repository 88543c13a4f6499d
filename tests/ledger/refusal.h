#pragma once

// How the ledger says no to a transaction: a TransactionError with a code and a message.

#include <string>

#include "protos/src/result.h"
#include "sdk/transaction/transaction.pb.h"

namespace qel::test_support::ledger {

using sdk::transaction::TransactionError;

// Success, or the ledger's refusal of a transaction.
using Outcome = protos::Result<void, TransactionError>;

// A refusal with `code` and `message`.
tl::unexpected<TransactionError> refuse(TransactionError::Code code, std::string message);

}  // namespace qel::test_support::ledger
