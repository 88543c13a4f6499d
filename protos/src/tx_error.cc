/*
 * Moves the error out of the response into the Result's unexpected side instead of copying it.
 */
#include "protos/src/tx_error.h"

#include <utility>

namespace qel::protos {

Result<sdk::transaction::TransactionResponse, sdk::transaction::TransactionError> tx_error(
    sdk::transaction::TransactionResponse response) {
  if (!response.has_error()) return response;
  return tl::unexpected(std::move(*response.mutable_error()));
}

}  // namespace qel::protos
