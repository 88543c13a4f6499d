#pragma once

// Signers for the client tests: real keys from fixed secrets, and a scripted signer that answers
// with whatever bytes the test gives it.

#include <array>
#include <cstdint>
#include <string>
#include <utility>

#include "signing/src/dyn_signer.h"
#include "signing/src/key_pair.h"

namespace qel::test_support {

inline std::array<std::uint8_t, 32> fixed_secret(std::uint8_t fill) {
  std::array<std::uint8_t, 32> secret{};
  secret.fill(fill);
  return secret;
}

// A local key of the given scheme from a fixed secret.
inline signing::DynSignerWrapper key_signer(signing::Algorithm algorithm) {
  if (algorithm == signing::Signature::P256_SHA256_ASN1) {
    return signing::wrap_signer(
        signing::KeyPair(signing::P256::from_secret(fixed_secret(7)).value()));
  }
  return signing::wrap_signer(
      signing::KeyPair(signing::Ed25519::from_secret(fixed_secret(9), algorithm)));
}

// Signs everything with the same scripted bytes under the given scheme.
class ScriptedSigner final : public signing::DynSigner {
 public:
  ScriptedSigner(signing::Algorithm algorithm, std::string signature)
      : algorithm_(algorithm), signature_(std::move(signature)) {}

  signing::Result<std::string> sign(std::string_view) const override { return signature_; }
  std::string_view public_key() const override { return "scripted-key"; }
  signing::Algorithm algorithm() const override { return algorithm_; }
  signing::Result<std::string> sign_prepared_transaction(
      const signing::PreparedTransaction&) const override {
    return signature_;
  }

 private:
  signing::Algorithm algorithm_;
  std::string signature_;
};

inline signing::DynSignerWrapper scripted_signer(signing::Algorithm algorithm,
                                                 std::string signature) {
  return signing::wrap_signer(ScriptedSigner(algorithm, std::move(signature)));
}

}  // namespace qel::test_support
