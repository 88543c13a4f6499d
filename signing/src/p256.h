#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "signing/src/algorithm.h"
#include "signing/src/ecdsa_p256.h"
#include "signing/src/prepared_transaction.h"
#include "signing/src/signer.h"
#include "signing/src/signing_error.h"

namespace qel::signing {

// An ECDSA key pair on NIST P-256; signs `P256_SHA256_ASN1` with a deterministic nonce. Never
// changed after it is built, so any number of threads may sign with it at once; the secret is
// wiped when the key is released.
class P256 : public Signer<P256> {
 public:
  // Reads a PKCS#8 document.
  static Result<P256> from_pkcs8(std::string_view der);
  // A new random key; its PKCS#8 document is written to `path` when given.
  static Result<P256> new_key_pair(const std::optional<std::filesystem::path>& path);
  // A new random key with its PKCS#8 document; nothing is written.
  static Result<std::pair<std::string, P256>> new_key_pair_exportable();
  // The key of a 32-byte big-endian secret scalar; fails when it is zero or not below the order.
  static Result<P256> from_secret(const ecdsa_p256::Secret& secret);

  P256(const P256& other) = default;
  P256& operator=(const P256& other) = default;
  ~P256();

  // ECDSA over the SHA-256 digest of `payload`, DER-encoded; the same payload gives the same
  // bytes every time.
  Result<std::string> sign(std::string_view payload) const;
  // The 65-byte uncompressed public point.
  std::string_view public_key() const;
  // Always `P256_SHA256_ASN1`.
  Algorithm algorithm() const { return Signature::P256_SHA256_ASN1; }
  // Signs the record's SHA-256 digest as `sign` would; only for `P256_SHA256_ASN1` records.
  Result<std::string> sign_prepared_transaction(const PreparedTransaction& prepared) const;

  // The PKCS#8 document of this key; the error is a diagnostic text.
  tl::expected<std::string, std::string> to_pkcs8_der() const;

 private:
  P256(const ecdsa_p256::Secret& secret, const ecdsa_p256::PublicKey& public_key);
  // A new key from a uniformly random secret.
  static Result<P256> generate();

  ecdsa_p256::Secret secret_{};
  ecdsa_p256::PublicKey public_key_{};
};

}  // namespace qel::signing
