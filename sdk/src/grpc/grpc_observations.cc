// Observation streams: one signed server-streaming call per observation. Nothing reads ahead:
// each message is decoded and converted when the stream is asked for its next item.

#include "sdk/src/grpc/signed_query.h"
#include "sdk/src/qel_core_client/observation_items.h"

namespace qel {

using Query = protos::QelQueryServiceClient;

template <class Item, class Message, class Request, class Map>
Result<Stream<Item>> GrpcClient::observe(
    Request request,
    protos::CallResult<protos::ServerStream<Message>> (Query::*method)(const sdk::RequestEnvelope&),
    Map map) const {
  auto envelope = sign_envelope(signer_, std::move(request));
  if (!envelope) return fail(std::move(envelope.error()));
  Query client = query_client_;
  auto opened = (client.*method)(*envelope);
  if (!opened) return fail(to_status_error(opened.error()));
  if (auto refusal = opened->take_refusal()) return fail(to_status_error(*refusal));
  // The stream owns its call, and through it the channel: it needs nothing of the client.
  return make_stream<Item>(
      [messages = std::move(*opened), map]() mutable -> std::optional<Result<Item>> {
        auto message = messages.next();
        if (!message) return std::nullopt;
        // A status is the last item: the gRPC stream has ended with it.
        if (!*message) return Result<Item>(fail(to_status_error(message->error())));
        return map(std::move(**message));
      });
}

Result<Stream<std::vector<AccountUpdate>>> GrpcClient::observe_accounts(
    AccountFilter<NoAction> filter) const {
  return observe<std::vector<AccountUpdate>>(to_observe_accounts_request(std::move(filter)),
                                             &Query::observe_accounts,
                                             convert_transactions<AccountUpdate>);
}

Result<Stream<std::vector<Transfer>>> GrpcClient::observe_transfers(
    AccountFilter<NoAction> filter) const {
  return observe<std::vector<Transfer>>(to_observe_accounts_request(std::move(filter)),
                                        &Query::observe_transfers, convert_transactions<Transfer>);
}

Result<Stream<sdk::FinalizedTransactions>> GrpcClient::observe_transactions(
    AccountFilter<NoAction> filter) const {
  return observe<sdk::FinalizedTransactions>(to_observe_accounts_request(std::move(filter)),
                                             &Query::observe_transfers,
                                             as_received<sdk::FinalizedTransactions>);
}

Result<Stream<std::vector<Action>>> GrpcClient::observe_actions(
    AccountFilter<NamedAction> filter) const {
  return observe<std::vector<Action>>(to_observe_actions_request(std::move(filter)),
                                      &Query::observe_actions, convert_transactions<Action>);
}

Result<Stream<sdk::FinalizedTransactions>> GrpcClient::observe_raw_actions(
    AccountFilter<NamedAction> filter) const {
  return observe<sdk::FinalizedTransactions>(to_observe_actions_request(std::move(filter)),
                                             &Query::observe_actions,
                                             as_received<sdk::FinalizedTransactions>);
}

Result<Stream<sdk::FinalizedTransactions>> GrpcClient::observe_resources(
    sdk::ObserveResourcesRequest request) const {
  return observe<sdk::FinalizedTransactions>(std::move(request), &Query::observe_resources,
                                             as_received<sdk::FinalizedTransactions>);
}

Result<Stream<sdk::TransactionMetrics>> GrpcClient::observe_metrics(
    AccountFilter<NoAction> filter) const {
  return observe<sdk::TransactionMetrics>(to_observe_accounts_request(std::move(filter)),
                                          &Query::observe_metrics,
                                          as_received<sdk::TransactionMetrics>);
}

}  // namespace qel
