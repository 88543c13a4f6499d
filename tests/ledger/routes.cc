/*
 * The message is the subject plus " not found", for example "account" gives "account not found".
 */
#include "tests/ledger/routes.h"

namespace qel::test_support::ledger {

grpc::Status not_found(std::string what) {
  return {grpc::StatusCode::NOT_FOUND, what + " not found"};
}

}  // namespace qel::test_support::ledger
