#pragma once

#include <string>
#include <string_view>
#include <variant>

#include "signing/src/algorithm.h"
#include "signing/src/dyn_signer.h"
#include "signing/src/ed25519.h"
#include "signing/src/p256.h"
#include "signing/src/prepared_transaction.h"
#include "signing/src/signer.h"
#include "signing/src/signing_error.h"

namespace qel::signing {

// A local signing key: exactly one Ed25519 or one P-256 key, whose public key and scheme it
// reports and to which it forwards every operation.
class KeyPair : public DynSigner, public Signer<KeyPair> {
 public:
  explicit KeyPair(Ed25519 key) : key_(std::move(key)) {}
  explicit KeyPair(P256 key) : key_(std::move(key)) {}

  // Reads the standard base64 text of a PKCS#8 document: Ed25519 first (plain, never
  // pre-hashed), then P-256.
  static Result<KeyPair> from_str(std::string_view text);

  // The four signing operations, each forwarded to the key held.
  Result<std::string> sign(std::string_view payload) const override;
  std::string_view public_key() const override;
  Algorithm algorithm() const override;
  Result<std::string> sign_prepared_transaction(const PreparedTransaction& prepared) const override;

  // The key held.
  const std::variant<Ed25519, P256>& key() const { return key_; }
  // True for a P-256 key.
  bool is_p256() const { return std::holds_alternative<P256>(key_); }

 private:
  std::variant<Ed25519, P256> key_;
};

}  // namespace qel::signing
