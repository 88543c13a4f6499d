#pragma once

#include <string_view>

#include "protos/src/result.h"
#include "sdk/transaction/transaction.pb.h"

namespace qel::protos {

// Checks that `signature` signs exactly `message` under its own public key and algorithm.
// Failures are INVALID_SIGNATURE with a fixed message, or BAD_REQUEST with "unsupported request
// signature algorithm" for an algorithm number this client does not know.
Result<void, sdk::transaction::TransactionError> verify(
    const sdk::transaction::Signature& signature, std::string_view message);

}  // namespace qel::protos
