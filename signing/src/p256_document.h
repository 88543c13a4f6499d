#pragma once

#include <string>
#include <string_view>

#include <tl/expected.hpp>

#include "signing/src/ecdsa_p256.h"

namespace qel::signing {

// What a P-256 PKCS#8 document holds that a key needs: the secret scalar and the public point
// the document records (derived from the secret when the document has none).
struct P256Document {
  ecdsa_p256::Secret secret{};
  ecdsa_p256::PublicKey public_key{};

  ~P256Document();
};

// Reads a PrivateKeyInfo with id-ecPublicKey on prime256v1 holding a SEC1 ECPrivateKey; the
// error is a diagnostic text that never holds key bytes.
tl::expected<P256Document, std::string> parse_p256_pkcs8(std::string_view der);
// Writes the PrivateKeyInfo of a key, its public point included.
tl::expected<std::string, std::string> encode_p256_pkcs8(const ecdsa_p256::Secret& secret,
                                                         const ecdsa_p256::PublicKey& public_key);

}  // namespace qel::signing
