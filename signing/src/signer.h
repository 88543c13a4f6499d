#pragma once

#include <concepts>
#include <string>
#include <string_view>

#include <google/protobuf/message.h>

#include "protos/src/codec.h"
#include "sdk/metadata.pb.h"
#include "signing/src/algorithm.h"
#include "signing/src/prepared_transaction.h"
#include "signing/src/signed_request.h"
#include "signing/src/signing_error.h"

namespace qel::signing {

// A request record that can be encoded and signed.
template <class T>
concept Request = std::derived_from<T, google::protobuf::Message>;

// The signing interface of code written once for any signer. `Self` supplies the four
// required operations, all safe to call from several threads at once:
//   Result<std::string> sign(std::string_view payload) const;
//   std::string_view public_key() const;
//   Algorithm algorithm() const;
//   Result<std::string> sign_prepared_transaction(const PreparedTransaction&) const;
// and gets the provided ones below.
template <class Self>
class Signer {
 public:
  // Signs `payload` with `sign` and returns the complete signature record.
  Result<Signature> sign_payload(std::string_view payload) const;
  // Encodes `request` and signs the bytes: plain Ed25519 signs them directly, the other schemes
  // sign their digest through a prepared transaction.
  template <Request T>
  Result<SignedRequest<T>> sign_request(T request) const;
  // Adds this signer's endorsement of the contract's transactions unless an endorsement with
  // its public key is already there; on failure the contract is unchanged.
  Result<void> endorse(sdk::metadata::Contract& contract, std::string ledger_id) const;

 private:
  const Self& self() const { return static_cast<const Self&>(*this); }
  Signature make_signature(std::string bytes, Algorithm algorithm) const;
};

template <class Self>
Signature Signer<Self>::make_signature(std::string bytes, Algorithm algorithm) const {
  Signature signature;
  signature.set_public_key(std::string(self().public_key()));
  signature.set_signature(std::move(bytes));
  signature.set_algorithm(algorithm);
  return signature;
}

template <class Self>
Result<Signature> Signer<Self>::sign_payload(std::string_view payload) const {
  auto bytes = self().sign(payload);
  if (!bytes) return tl::unexpected(bytes.error());
  return make_signature(std::move(*bytes), self().algorithm());
}

template <class Self>
template <Request T>
Result<SignedRequest<T>> Signer<Self>::sign_request(T request) const {
  std::string payload = protos::encode(request);
  Algorithm algorithm = self().algorithm();
  if (algorithm == Signature::ED25519) {
    auto signature = sign_payload(payload);
    if (!signature) return tl::unexpected(signature.error());
    return SignedRequest<T>{std::move(request), std::move(payload), std::move(*signature)};
  }
  auto prepared = PreparedTransaction::new_(std::move(payload), algorithm);
  if (!prepared) return tl::unexpected(prepared.error());
  if (auto intact = prepared->verify_integrity(); !intact) return tl::unexpected(intact.error());
  auto bytes = self().sign_prepared_transaction(*prepared);
  if (!bytes) return tl::unexpected(bytes.error());
  return SignedRequest<T>{std::move(request), prepared->take_payload(),
                          make_signature(std::move(*bytes), algorithm)};
}

template <class Self>
Result<void> Signer<Self>::endorse(sdk::metadata::Contract& contract,
                                   std::string ledger_id) const {
  std::string_view public_key = self().public_key();
  for (const auto& endorsement : contract.endorsements()) {
    if (endorsement.has_signature() && endorsement.signature().public_key() == public_key) {
      return {};
    }
  }
  auto signature = sign_payload(contract.transactions());
  if (!signature) return tl::unexpected(signature.error());
  auto* endorsement = contract.add_endorsements();
  endorsement->set_ledger_id(std::move(ledger_id));
  *endorsement->mutable_signature() = std::move(*signature);
  return {};
}

}  // namespace qel::signing
