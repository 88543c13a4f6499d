// The signing half of every transaction: the payload, its nonce and timestamp, and the signature.

#include <chrono>
#include <utility>

#include "protos/src/codec.h"
#include "sdk/src/qel_core_client.h"
#include "sdk/src/qel_core_client/nonce.h"
#include "sdk/src/qel_core_client/signature_shape.h"
#include "signing/src/prepared_transaction.h"

namespace qel {
namespace {

constexpr std::string_view k_before_epoch = "second time provided was later than self";

// Microseconds since the UNIX epoch: whole seconds × 1 000 000 + nanoseconds ÷ 1 000.
Result<std::uint64_t> timestamp_micros(std::chrono::system_clock::time_point now) {
  auto since = std::chrono::duration_cast<std::chrono::nanoseconds>(now.time_since_epoch());
  if (since.count() < 0) return fail(SystemTimeError{std::string(k_before_epoch)});
  auto nanos = static_cast<std::uint64_t>(since.count());
  return nanos / 1'000'000'000 * 1'000'000 + nanos % 1'000'000'000 / 1'000;
}

// Signs the encoded payload: plain Ed25519 signs the bytes themselves, the other schemes their
// digest, and a digest signature's shape is checked before anything can be sent. On success
// `payload` holds the same bytes again.
Result<signing::Signature> sign_encoded(const signing::DynSignerWrapper& signer,
                                        std::string& payload) {
  const signing::Algorithm algorithm = signer.algorithm();
  if (algorithm == signing::Signature::ED25519) {
    auto signature = signer.sign_payload(payload);
    if (!signature) return fail(std::move(signature.error()));
    return std::move(*signature);
  }
  auto prepared = signing::PreparedTransaction::new_(std::move(payload), algorithm);
  if (!prepared) return fail(std::move(prepared.error()));
  if (auto intact = prepared->verify_integrity(); !intact) return fail(std::move(intact.error()));
  auto bytes = signer.sign_prepared_transaction(*prepared);
  if (!bytes) return fail(std::move(bytes.error()));
  if (!has_signature_shape(algorithm, *bytes)) {
    return fail(signing::SigningError::malformed_signature());
  }
  payload = prepared->take_payload();
  signing::Signature signature;
  signature.set_public_key(std::string(signer.public_key()));
  signature.set_signature(std::move(*bytes));
  signature.set_algorithm(algorithm);
  return signature;
}

// The encoding of `head` with its data holding the document operations whose encoded
// DocumentOperations record is `operations`: byte for byte what encoding the whole payload
// writes, since data is the payload's last field and document operations then its only one.
std::string documents_payload(const sdk::transaction::TransactionRequestPayload& head,
                              std::string_view operations) {
  constexpr int k_data = sdk::transaction::TransactionRequestPayload::kDataFieldNumber;
  constexpr int k_documents = sdk::transaction::TransactionData::kDocumentOperationsFieldNumber;
  const std::size_t data_len =
      protos::field_head_len(k_documents, operations.size()) + operations.size();
  std::string payload;
  payload.reserve(protos::encoded_len(head) + protos::field_head_len(k_data, data_len) +
                  data_len);
  protos::encode_append(head, payload);
  protos::append_field_head(k_data, data_len, payload);
  protos::append_field_head(k_documents, operations.size(), payload);
  payload.append(operations);
  return payload;
}

}  // namespace

TransactionSources default_transaction_sources() {
  return TransactionSources{&next_nonce, [] { return std::chrono::system_clock::now(); }};
}

QelCoreClient::QelCoreClient() : sources_(default_transaction_sources()) {}

void QelCoreClient::set_transaction_sources(TransactionSources sources) {
  sources_ = std::move(sources);
}

Result<sdk::transaction::TransactionRequestPayload> QelCoreClient::payload_head(
    std::string context_id) const {
  // The clock comes before the signer, so a clock error shows even without a signer.
  auto timestamp = timestamp_micros(sources_.clock());
  if (!timestamp) return fail(std::move(timestamp.error()));
  sdk::transaction::TransactionRequestPayload payload;
  payload.set_nonce(sources_.nonce());
  payload.set_timestamp(*timestamp);
  payload.set_context_id(std::move(context_id));
  return payload;
}

Result<SignedTransaction> QelCoreClient::signed_transaction(
    sdk::transaction::TransactionData data, std::string context_id) const {
  auto payload = payload_head(std::move(context_id));
  if (!payload) return fail(std::move(payload.error()));
  *payload->mutable_data() = std::move(data);
  auto signer = this->signer();
  if (!signer) return fail(std::move(signer.error()));
  std::string bytes = protos::encode(*payload);
  auto signature = sign_encoded(*signer, bytes);
  if (!signature) return fail(std::move(signature.error()));
  return SignedTransaction{std::move(*payload), std::move(bytes), std::move(*signature)};
}

Result<sdk::transaction::TransactionResponse> QelCoreClient::submit(
    sdk::transaction::TransactionData data, std::string context_id) const {
  auto signed_request = signed_transaction(std::move(data), std::move(context_id));
  if (!signed_request) return fail(std::move(signed_request.error()));
  sdk::RequestEnvelope envelope = signing::to_request_envelope(std::move(*signed_request));
  // The payload as a value goes before the call, which holds it as bytes: a large transaction
  // (a migration's operations) is not held twice while it is sent.
  signed_request = SignedTransaction();
  return create_transaction(std::move(envelope));
}

Result<std::uint64_t> QelCoreClient::encoded_documents(std::string_view operations,
                                                       std::string context_id) const {
  auto head = payload_head(std::move(context_id));
  if (!head) return fail(std::move(head.error()));
  auto signer = this->signer();
  if (!signer) return fail(std::move(signer.error()));
  std::string payload = documents_payload(*head, operations);
  auto signature = sign_encoded(*signer, payload);
  if (!signature) return fail(std::move(signature.error()));
  sdk::RequestEnvelope envelope;
  envelope.set_payload(std::move(payload));
  *envelope.mutable_signature() = std::move(*signature);
  auto response = create_transaction(std::move(envelope));
  if (!response) return fail(std::move(response.error()));
  return response->tx_id();
}

}  // namespace qel
