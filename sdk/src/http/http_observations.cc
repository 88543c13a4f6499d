// Observation streams: the request is signed here, in the caller's thread; the WebSocket
// connection is opened by the reader thread that WSClient starts, so a connection that fails
// shows as the stream's last item, never as the operation's result.

#include "sdk/src/http/http_signed_query.h"

namespace qel {
namespace {

using Transactions = sdk::FinalizedTransactions;

// A payload decoded as Message; an undecodable payload is an error item and the stream goes on.
template <class Message>
Result<Message> decode_item(std::string payload) {
  auto message = protos::decode<Message>(payload);
  if (!message) return fail(std::move(message.error()));
  return std::move(*message);
}

}  // namespace

template <class Item, class Request>
Result<Stream<Item>> HttpClient::observe(Request request, std::string_view topic) const {
  auto envelope = sign_envelope(signer_, std::move(request));
  if (!envelope) return fail(std::move(envelope.error()));
  return ws_.observe_with_request<Item>(topic, std::move(*envelope), decode_item<Item>);
}

Result<Stream<Transactions>> HttpClient::observe_raw_accounts(
    AccountFilter<NoAction> filter) const {
  return observe<Transactions>(to_observe_accounts_request(std::move(filter)), "/accounts");
}

Result<Stream<Transactions>> HttpClient::observe_transactions(
    AccountFilter<NoAction> filter) const {
  return observe<Transactions>(to_observe_accounts_request(std::move(filter)), "/transfers");
}

Result<Stream<Transactions>> HttpClient::observe_raw_actions(
    AccountFilter<NamedAction> filter) const {
  return observe<Transactions>(to_observe_actions_request(std::move(filter)), "/actions");
}

Result<Stream<Transactions>> HttpClient::observe_resources(
    sdk::ObserveResourcesRequest request) const {
  return observe<Transactions>(std::move(request), "/resources");
}

Result<Stream<sdk::TransactionMetrics>> HttpClient::observe_metrics(
    AccountFilter<NoAction> filter) const {
  return observe<sdk::TransactionMetrics>(to_observe_accounts_request(std::move(filter)),
                                          "/metrics");
}

}  // namespace qel
