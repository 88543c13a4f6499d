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

// Signs the digest of the encoded payload; the signature's shape is checked before anything
// can be sent.
Result<SignedTransaction> sign_digest(const signing::DynSignerWrapper& signer,
                                      sdk::transaction::TransactionRequestPayload payload,
                                      signing::Algorithm algorithm) {
  auto prepared = signing::PreparedTransaction::new_(protos::encode(payload), algorithm);
  if (!prepared) return fail(std::move(prepared.error()));
  if (auto intact = prepared->verify_integrity(); !intact) return fail(std::move(intact.error()));
  auto bytes = signer.sign_prepared_transaction(*prepared);
  if (!bytes) return fail(std::move(bytes.error()));
  if (!has_signature_shape(algorithm, *bytes)) {
    return fail(signing::SigningError::malformed_signature());
  }
  signing::Signature signature;
  signature.set_public_key(std::string(signer.public_key()));
  signature.set_signature(std::move(*bytes));
  signature.set_algorithm(algorithm);
  return SignedTransaction{std::move(payload), prepared->take_payload(), std::move(signature)};
}

}  // namespace

TransactionSources default_transaction_sources() {
  return TransactionSources{&next_nonce, [] { return std::chrono::system_clock::now(); }};
}

QelCoreClient::QelCoreClient() : sources_(default_transaction_sources()) {}

void QelCoreClient::set_transaction_sources(TransactionSources sources) {
  sources_ = std::move(sources);
}

Result<SignedTransaction> QelCoreClient::signed_transaction(
    sdk::transaction::TransactionData data, std::string context_id) const {
  // The clock comes before the signer, so a clock error shows even without a signer.
  auto timestamp = timestamp_micros(sources_.clock());
  if (!timestamp) return fail(std::move(timestamp.error()));
  sdk::transaction::TransactionRequestPayload payload;
  payload.set_nonce(sources_.nonce());
  payload.set_timestamp(*timestamp);
  payload.set_context_id(std::move(context_id));
  *payload.mutable_data() = std::move(data);

  auto signer = this->signer();
  if (!signer) return fail(std::move(signer.error()));
  signing::Algorithm algorithm = signer->algorithm();
  if (algorithm == signing::Signature::ED25519) {
    auto signed_request = signer->sign_request(std::move(payload));
    if (!signed_request) return fail(std::move(signed_request.error()));
    return std::move(*signed_request);
  }
  return sign_digest(*signer, std::move(payload), algorithm);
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

}  // namespace qel
