#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "signing/src/algorithm.h"
#include "signing/src/ed25519_document.h"
#include "signing/src/prepared_transaction.h"
#include "signing/src/signer.h"
#include "signing/src/signing_error.h"

namespace qel::signing {

// An Ed25519 key pair that signs plain (`ED25519`) or pre-hashed (`ED25519_PH_SHA_512`). Never
// changed after it is built, so any number of threads may sign with it at once; the secret is
// wiped when the key is released.
class Ed25519 : public Signer<Ed25519> {
 public:
  // Reads a PKCS#8 document; the key signs plain Ed25519.
  static Result<Ed25519> from_pkcs8(std::string_view der);
  // Reads a PKCS#8 document; the key signs pre-hashed Ed25519.
  static Result<Ed25519> from_pkcs8_ph(std::string_view der);
  // A new random key for plain Ed25519; its PKCS#8 document is written to `path` when given.
  static Result<Ed25519> new_key_pair(const std::optional<std::filesystem::path>& path);
  // The same, for a key that signs pre-hashed Ed25519; the document written is the same.
  static Result<Ed25519> new_key_pair_ph(const std::optional<std::filesystem::path>& path);
  // A new random key for plain Ed25519 with its PKCS#8 document; nothing is written.
  static Result<std::pair<std::string, Ed25519>> new_key_pair_exportable();
  // The key of a 32-byte secret (RFC 8032 key generation).
  static Ed25519 from_secret(const Ed25519Secret& secret, Algorithm algorithm);

  Ed25519(const Ed25519& other) = default;
  Ed25519& operator=(const Ed25519& other) = default;
  ~Ed25519();

  // Plain Ed25519 of `payload`, 64 bytes; a pre-hashed key refuses with `KeyInvalid`.
  Result<std::string> sign(std::string_view payload) const;
  // The 32-byte public key.
  std::string_view public_key() const;
  // `ED25519` or `ED25519_PH_SHA_512`, fixed when the key was built.
  Algorithm algorithm() const { return algorithm_; }
  // Ed25519ph whose message is the record's SHA-512 digest; only for `ED25519_PH_SHA_512`
  // records, whatever this key's own algorithm.
  Result<std::string> sign_prepared_transaction(const PreparedTransaction& prepared) const;

  // The PKCS#8 v2 document of this key, public key included.
  std::string to_pkcs8_der() const;

 private:
  Ed25519(const Ed25519Secret& secret, Algorithm algorithm);
  // Reads a PKCS#8 document into a key for `algorithm`.
  static Result<Ed25519> read(std::string_view der, Algorithm algorithm);
  // A new random key for `algorithm`; its document is written to `path` when given.
  static Result<Ed25519> generate(const std::optional<std::filesystem::path>& path,
                                  Algorithm algorithm);

  // libsodium's form: the secret followed by the public key.
  std::array<std::uint8_t, 64> signing_key_{};
  Algorithm algorithm_;
};

}  // namespace qel::signing
