#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "signing/src/algorithm.h"
#include "signing/src/signing_error.h"

namespace qel::signing {

// The digest function of a prepared transaction.
enum class DigestType { Sha256 = 0, Sha512 = 1 };

// A payload with its digest: the input of digest signing.
class PreparedTransaction {
 public:
  // Moves `payload` in and digests it as `algorithm` needs: SHA-256 for P-256, SHA-512 for
  // pre-hashed Ed25519; plain `ED25519` is refused with `KeyInvalid`.
  static Result<PreparedTransaction> new_(std::string payload, Algorithm algorithm);
  // A record from its parts as they are, digest included; `verify_integrity` checks them.
  PreparedTransaction(std::string payload, Algorithm algorithm, DigestType digest_type,
                      const std::array<std::uint8_t, 64>& digest);

  // Succeeds when the stored digest is the digest of the payload.
  Result<void> verify_integrity() const;

  // The payload bytes, unchanged.
  const std::string& payload() const { return payload_; }
  // Takes the payload back out; the record keeps an empty payload.
  std::string take_payload() { return std::move(payload_); }
  // The scheme the digest was made for.
  Algorithm algorithm() const { return algorithm_; }
  // The digest function that made `digest`.
  DigestType digest_type() const { return digest_type_; }
  // The 64-byte buffer: a SHA-256 digest fills bytes 0-31 and leaves the rest zero.
  const std::array<std::uint8_t, 64>& digest() const { return digest_; }
  // The digest itself: 32 bytes for `Sha256`, 64 for `Sha512`.
  std::string_view digest_bytes() const;

 private:
  std::string payload_;
  Algorithm algorithm_;
  DigestType digest_type_;
  std::array<std::uint8_t, 64> digest_;
};

}  // namespace qel::signing
