#pragma once

#include <array>
#include <cstdint>
#include <string>

#include <tl/expected.hpp>

#include "signing/src/digest.h"

// ECDSA on NIST P-256 with the nonce of RFC 6979 (HMAC-DRBG over SHA-256). Errors are
// diagnostic texts that never hold key bytes.
namespace qel::signing::ecdsa_p256 {

// A secret scalar, 32 bytes big-endian, non-zero and below the group order.
using Secret = std::array<std::uint8_t, 32>;
// An uncompressed SEC1 point: 0x04, X, Y.
using PublicKey = std::array<std::uint8_t, 65>;

// The public point of `secret`; fails when `secret` is zero or not below the group order.
tl::expected<PublicKey, std::string> public_key_of(const Secret& secret);
// A uniformly random secret from the operating system's source.
tl::expected<Secret, std::string> random_secret();
// Converts any encoded P-256 point (compressed or not) to its uncompressed form.
tl::expected<PublicKey, std::string> uncompressed_point(std::string_view encoded);
// Signs a SHA-256 digest with the RFC 6979 nonce: the DER ECDSA-Sig-Value, at most 72 bytes.
// The same secret and digest always give the same bytes.
tl::expected<std::string, std::string> sign_digest(const Secret& secret, const Sha256Digest& digest);

}  // namespace qel::signing::ecdsa_p256
