/*
 * Binds a payload to the digest its signing scheme needs, storing SHA-256 or SHA-512 output in a
 * fixed 64-byte buffer. `new_` chooses the digest from the algorithm and computes it.
 * `verify_integrity` recomputes it later to check that payload and digest still agree.
 * `digest_bytes` exposes only the meaningful prefix of the buffer.
 */
#include "signing/src/prepared_transaction.h"

#include <algorithm>
#include <optional>

#include "signing/src/digest.h"
#include "signing/src/signing_log.h"

namespace qel::signing {
namespace {

// This returns nullopt when the digest function fails. A SHA-256 result fills bytes 0-31 and
// leaves bytes 32-63 zero, while SHA-512 fills all 64.
std::optional<std::array<std::uint8_t, 64>> digest_of(std::string_view payload, DigestType type) {
  std::array<std::uint8_t, 64> out{};
  if (type == DigestType::Sha256) {
    auto digest = sha256(payload);
    if (!digest) return std::nullopt;
    std::copy(digest->begin(), digest->end(), out.begin());
  } else {
    auto digest = sha512(payload);
    if (!digest) return std::nullopt;
    out = *digest;
  }
  return out;
}

}  // namespace

PreparedTransaction::PreparedTransaction(std::string payload, Algorithm algorithm,
                                         DigestType digest_type,
                                         const std::array<std::uint8_t, 64>& digest)
    : payload_(std::move(payload)),
      algorithm_(algorithm),
      digest_type_(digest_type),
      digest_(digest) {}

Result<PreparedTransaction> PreparedTransaction::new_(std::string payload, Algorithm algorithm) {
  DigestType type;
  switch (algorithm) {
    // P-256 signs a SHA-256 digest and pre-hashed Ed25519 signs a SHA-512 digest. Plain Ed25519
    // gets `KeyInvalid` because it cannot sign a digest, and any other value is reported as
    // internal.
    case Signature::P256_SHA256_ASN1:
      type = DigestType::Sha256;
      break;
    case Signature::ED25519_PH_SHA_512:
      type = DigestType::Sha512;
      break;
    case Signature::ED25519:
      return tl::unexpected(SigningError::key_invalid("ED25519 does not support digest signing"));
    default:
      return tl::unexpected(fail_internal_text("PreparedTransaction::new",
                                               "unknown algorithm " + algorithm_name(algorithm)));
  }
  auto digest = digest_of(payload, type);
  if (!digest) {
    return tl::unexpected(fail_internal_text("PreparedTransaction::new", "digest unavailable"));
  }
  return PreparedTransaction(std::move(payload), algorithm, type, *digest);
}

Result<void> PreparedTransaction::verify_integrity() const {
  auto recomputed = digest_of(payload_, digest_type_);
  // Only `digest_bytes().size()` bytes are compared, which is 32 for Sha256, so bytes 32-63 of the
  // stored buffer play no part in the check.
  if (!recomputed || !std::equal(recomputed->begin(), recomputed->begin() + digest_bytes().size(),
                                 digest_.begin())) {
    return tl::unexpected(fail_internal_text("PreparedTransaction::verify_integrity",
                                             "transaction digest mismatch"));
  }
  return {};
}

std::string_view PreparedTransaction::digest_bytes() const {
  // The length follows `digest_type_`: a Sha256 record yields 32 bytes and a Sha512 record yields
  // 64.
  return std::string_view(reinterpret_cast<const char*>(digest_.data()),
                          digest_type_ == DigestType::Sha256 ? 32 : 64);
}

}  // namespace qel::signing
