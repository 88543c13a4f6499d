// Transaction submission: envelopes signed by the caller go to the transaction service as they
// are; the client's signer plays no part. An answer the client refuses says that the ledger may
// have applied the request.

#include "protos/src/tx_error.h"
#include "sdk/src/grpc/grpc_client.h"
#include "sdk/src/grpc/status_error.h"

namespace qel {

Result<sdk::transaction::TransactionResponse> GrpcClient::create_transaction(
    sdk::RequestEnvelope envelope) const {
  protos::QelTxServiceClient client = tx_client_;
  auto answer = client.create_transaction(envelope);
  if (!answer) return fail(to_change_status_error(answer.error()));
  // The ledger's refusal comes inside an OK answer; the rest of that answer is dropped.
  auto accepted = protos::tx_error(std::move(*answer));
  if (!accepted) return fail(std::move(accepted.error()));
  return std::move(*accepted);
}

Result<sdk::BulkTransactionsResponse> GrpcClient::bulk_create_transactions(
    std::vector<sdk::RequestEnvelope> envelopes) const {
  sdk::BulkTransactions request;
  request.mutable_transactions()->Reserve(static_cast<int>(envelopes.size()));
  for (auto& envelope : envelopes) *request.add_transactions() = std::move(envelope);
  protos::QelTxServiceClient client = tx_client_;
  auto answer = client.bulk_create_transactions(request);
  // Refusals of single transactions stay in their responses, for the caller to read.
  if (!answer) return fail(to_change_status_error(answer.error()));
  return std::move(*answer);
}

}  // namespace qel
