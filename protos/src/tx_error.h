#pragma once

#include "protos/src/result.h"
#include "sdk/transaction/transaction.pb.h"

namespace qel::protos {

// Success or refusal of a transaction, decided by the presence of `error` alone: the response
// unchanged when it has none, else its error as it arrived (the rest of the response dropped).
Result<sdk::transaction::TransactionResponse, sdk::transaction::TransactionError> tx_error(
    sdk::transaction::TransactionResponse response);

}  // namespace qel::protos
