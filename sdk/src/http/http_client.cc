#include "sdk/src/http/http_client.h"

#include <utility>

#include "protos/src/codec.h"
#include "protos/src/tx_error.h"
#include "sdk/src/error/error_cause.h"

namespace qel {

std::shared_ptr<HttpClient> HttpClient::new_(std::string endpoint, WSClient ws,
                                             std::shared_ptr<HttpTransport> http,
                                             std::optional<signing::DynSignerWrapper> signer) {
  // The address's text form: an address without path ends in its one slash. Text that is no
  // URL stays as it is, for its requests to fail with their own error.
  if (auto normal = normalize_http_url(endpoint)) endpoint = std::move(*normal);
  return std::shared_ptr<HttpClient>(
      new HttpClient(std::move(endpoint), std::move(ws), std::move(http), std::move(signer)));
}

HttpClient::HttpClient(std::string endpoint, WSClient ws, std::shared_ptr<HttpTransport> http,
                       std::optional<signing::DynSignerWrapper> signer)
    : endpoint_(std::move(endpoint)),
      ws_(std::move(ws)),
      http_(std::move(http)),
      signer_(std::move(signer)) {}

Result<signing::DynSignerWrapper> HttpClient::signer() const {
  if (!signer_) return fail(QelError::no_signer());
  return *signer_;
}

void HttpClient::set_signer(signing::DynSignerWrapper signer) { signer_ = std::move(signer); }

std::string HttpClient::url_of(std::string_view resource) const {
  // Nothing goes between the two: the endpoint text already ends in its slash.
  return endpoint_ + "ledger/api/v1/" + std::string(resource);
}

Result<std::string> HttpClient::get_with_request(const sdk::RequestEnvelope& envelope,
                                                 std::string_view resource) const {
  std::string body;
  protos::encode_append(envelope, body);
  // A GET with a body: the signed reads are not POSTs.
  auto answer = http_->send(HttpCall{.method = HttpMethod::Get,
                                     .url = url_of(resource),
                                     .body = body,
                                     .content_length_header = true});
  if (!answer) return fail(std::move(answer.error()));
  return std::move(answer->body);
}

Result<std::string> HttpClient::post(std::string_view resource, std::string_view body) const {
  auto answer = http_->send(HttpCall{.method = HttpMethod::Post,
                                     .url = url_of(resource),
                                     .body = body,
                                     .server = AskedServer::Ledger});
  if (!answer) return fail(std::move(answer.error()));
  return std::move(answer->body);
}

Result<std::string> HttpClient::get_unsigned(std::string_view resource) const {
  auto answer = http_->send(HttpCall{.method = HttpMethod::Get, .url = url_of(resource)});
  if (!answer) return fail(std::move(answer.error()));
  return std::move(answer->body);
}

namespace {

// The answer to a request that may change something, decoded as M. Bytes that do not decode
// came after the ledger had the whole request: their error says that it may have applied it.
template <class M>
Result<M> decode_change_answer(std::string_view body) {
  auto answer = protos::decode<M>(body);
  if (!answer) {
    protos::DecodeError error = std::move(answer.error());
    error.description += may_have_applied(AskedServer::Ledger);
    return fail(std::move(error));
  }
  return std::move(*answer);
}

}  // namespace

Result<sdk::transaction::TransactionResponse> HttpClient::create_transaction(
    sdk::RequestEnvelope envelope) const {
  std::string body;
  protos::encode_append(envelope, body);
  auto reply = post("transaction", body);
  if (!reply) return fail(std::move(reply.error()));
  auto answer = decode_change_answer<sdk::transaction::TransactionResponse>(*reply);
  if (!answer) return fail(std::move(answer.error()));
  // The ledger's refusal comes inside a successful reply; the rest of it is dropped.
  auto accepted = protos::tx_error(std::move(*answer));
  if (!accepted) return fail(std::move(accepted.error()));
  return std::move(*accepted);
}

Result<sdk::BulkTransactionsResponse> HttpClient::bulk_create_transactions(
    std::vector<sdk::RequestEnvelope> envelopes) const {
  sdk::BulkTransactions request;
  request.mutable_transactions()->Reserve(static_cast<int>(envelopes.size()));
  for (auto& envelope : envelopes) *request.add_transactions() = std::move(envelope);
  auto reply = post("bulk-transactions", protos::encode(request));
  if (!reply) return fail(std::move(reply.error()));
  // Refusals of single transactions stay in their responses, for the caller to read.
  auto answer = decode_change_answer<sdk::BulkTransactionsResponse>(*reply);
  if (!answer) return fail(std::move(answer.error()));
  return std::move(*answer);
}

}  // namespace qel
