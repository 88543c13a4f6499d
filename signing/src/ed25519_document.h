#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <tl/expected.hpp>

namespace qel::signing {

// The 32-byte secret of RFC 8032.
using Ed25519Secret = std::array<std::uint8_t, 32>;
// The 32-byte encoded public key A.
using Ed25519PublicKey = std::array<std::uint8_t, 32>;

// What an Ed25519 PKCS#8 document holds: the secret and, in a v2 document, the public key.
struct Ed25519Document {
  Ed25519Secret secret{};
  std::optional<Ed25519PublicKey> public_key;

  ~Ed25519Document();
};

// Reads an Ed25519 OneAsymmetricKey (v1 without, v2 with the public key); the error is a
// diagnostic text that never holds key bytes.
tl::expected<Ed25519Document, std::string> parse_ed25519_pkcs8(std::string_view der);
// Writes the v2 document that carries the public key.
std::string encode_ed25519_pkcs8(const Ed25519Secret& secret, const Ed25519PublicKey& public_key);

}  // namespace qel::signing
