/*
 * Builds the refusal value that transaction code returns in place of success.
 */
#include "tests/ledger/refusal.h"

namespace qel::test_support::ledger {

tl::unexpected<TransactionError> refuse(TransactionError::Code code, std::string message) {
  TransactionError error;
  error.set_code(code);
  error.set_message(std::move(message));
  return tl::unexpected(std::move(error));
}

}  // namespace qel::test_support::ledger
