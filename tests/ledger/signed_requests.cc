#include "tests/ledger/signed_requests.h"

#include "protos/src/transaction_error.h"
#include "protos/src/verify.h"

namespace qel::testing::ledger {

Outcome check_signature(const sdk::RequestEnvelope& envelope) {
  // An envelope without a signature is checked like an empty one, and fails like one.
  return protos::verify(envelope.signature(), envelope.payload());
}

grpc::Status refused_signature(const TransactionError& error) {
  return {grpc::StatusCode::UNAUTHENTICATED, protos::user_message(error)};
}

}  // namespace qel::testing::ledger
