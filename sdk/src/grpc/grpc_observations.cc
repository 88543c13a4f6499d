// Observation streams: one signed server-streaming call per observation. Nothing reads ahead:
// each message is decoded when the stream is asked for its next item.

#include "sdk/src/grpc/signed_query.h"

namespace qel {

using Query = protos::QelQueryServiceClient;

template <class Message, class Request>
Result<Stream<Message>> GrpcClient::observe(
    Request request,
    protos::CallResult<protos::ServerStream<Message>> (Query::*method)(const sdk::RequestEnvelope&))
    const {
  auto envelope = sign_envelope(signer_, std::move(request));
  if (!envelope) return fail(std::move(envelope.error()));
  Query client = query_client_;
  auto opened = (client.*method)(*envelope);
  if (!opened) return fail(to_status_error(opened.error()));
  if (auto refusal = opened->take_refusal()) return fail(to_status_error(*refusal));
  // The stream owns its call, and through it the channel: it needs nothing of the client.
  return make_stream<Message>(
      [messages = std::move(*opened)]() mutable -> std::optional<Result<Message>> {
        auto message = messages.next();
        if (!message) return std::nullopt;
        // A status is the last item: the gRPC stream has ended with it.
        if (!*message) return Result<Message>(fail(to_status_error(message->error())));
        return std::move(**message);
      });
}

Result<Stream<sdk::FinalizedTransactions>> GrpcClient::observe_raw_accounts(
    AccountFilter<NoAction> filter) const {
  return observe(to_observe_accounts_request(std::move(filter)), &Query::observe_accounts);
}

Result<Stream<sdk::FinalizedTransactions>> GrpcClient::observe_transactions(
    AccountFilter<NoAction> filter) const {
  return observe(to_observe_accounts_request(std::move(filter)), &Query::observe_transfers);
}

Result<Stream<sdk::FinalizedTransactions>> GrpcClient::observe_raw_actions(
    AccountFilter<NamedAction> filter) const {
  return observe(to_observe_actions_request(std::move(filter)), &Query::observe_actions);
}

Result<Stream<sdk::FinalizedTransactions>> GrpcClient::observe_resources(
    sdk::ObserveResourcesRequest request) const {
  return observe(std::move(request), &Query::observe_resources);
}

Result<Stream<sdk::TransactionMetrics>> GrpcClient::observe_metrics(
    AccountFilter<NoAction> filter) const {
  return observe(to_observe_accounts_request(std::move(filter)), &Query::observe_metrics);
}

}  // namespace qel
