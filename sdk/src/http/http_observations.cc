// Observation streams: the request is signed here, in the caller's thread; the WebSocket
// connection is opened by the reader thread that WSClient starts, so a connection that fails
// shows as the stream's last item, never as the operation's result.

#include "sdk/src/http/http_signed_query.h"
#include "sdk/src/qel_core_client/observation_items.h"

namespace qel {

template <class Item, class Request>
Result<Stream<Item>> HttpClient::observe(Request request, std::string_view topic,
                                         Result<Item> (*decode)(std::string)) const {
  auto envelope = sign_envelope(signer_, std::move(request));
  if (!envelope) return fail(std::move(envelope.error()));
  return ws_.observe_with_request<Item>(topic, std::move(*envelope), decode);
}

namespace {

// A payload decoded as Message, then mapped into the item; an undecodable payload is an error
// item and the stream goes on.
template <class Item, class Message, Result<Item> (*map)(Message)>
Result<Item> decode_item(std::string payload) {
  auto message = protos::decode<Message>(payload);
  if (!message) return fail(std::move(message.error()));
  return map(std::move(*message));
}

using Transactions = sdk::FinalizedTransactions;

template <class T>
constexpr auto converted =
    decode_item<std::vector<T>, Transactions, convert_transactions<T>>;
constexpr auto raw_transactions =
    decode_item<Transactions, Transactions, as_received<Transactions>>;

}  // namespace

Result<Stream<std::vector<AccountUpdate>>> HttpClient::observe_accounts(
    AccountFilter<NoAction> filter) const {
  return observe(to_observe_accounts_request(std::move(filter)), "/accounts",
                 converted<AccountUpdate>);
}

Result<Stream<std::vector<Transfer>>> HttpClient::observe_transfers(
    AccountFilter<NoAction> filter) const {
  return observe(to_observe_accounts_request(std::move(filter)), "/transfers",
                 converted<Transfer>);
}

Result<Stream<Transactions>> HttpClient::observe_transactions(
    AccountFilter<NoAction> filter) const {
  return observe(to_observe_accounts_request(std::move(filter)), "/transfers", raw_transactions);
}

Result<Stream<std::vector<Action>>> HttpClient::observe_actions(
    AccountFilter<NamedAction> filter) const {
  return observe(to_observe_actions_request(std::move(filter)), "/actions", converted<Action>);
}

Result<Stream<Transactions>> HttpClient::observe_raw_actions(
    AccountFilter<NamedAction> filter) const {
  return observe(to_observe_actions_request(std::move(filter)), "/actions", raw_transactions);
}

Result<Stream<Transactions>> HttpClient::observe_resources(
    sdk::ObserveResourcesRequest request) const {
  return observe(std::move(request), "/resources", raw_transactions);
}

Result<Stream<sdk::TransactionMetrics>> HttpClient::observe_metrics(
    AccountFilter<NoAction> filter) const {
  return observe(to_observe_accounts_request(std::move(filter)), "/metrics",
                 decode_item<sdk::TransactionMetrics, sdk::TransactionMetrics,
                             as_received<sdk::TransactionMetrics>>);
}

}  // namespace qel
