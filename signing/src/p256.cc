/*
 * Builds P-256 keys from PKCS#8 documents, from a raw secret, or from fresh randomness, and signs
 * with them. Creation routes through `from_secret` or `parse_p256_pkcs8`, so every public point is
 * derived from or checked against the secret. Document encoding and decoding live in
 * `p256_document`, and the curve arithmetic lives in `ecdsa_p256`. Each intermediate copy of
 * secret material is wiped once it is no longer needed.
 */
#include "signing/src/p256.h"

#include <sodium.h>

#include "signing/src/digest.h"
#include "signing/src/key_file.h"
#include "signing/src/p256_document.h"
#include "signing/src/signing_log.h"

namespace qel::signing {

P256::P256(const ecdsa_p256::Secret& secret, const ecdsa_p256::PublicKey& public_key)
    : secret_(secret), public_key_(public_key) {}

// Copies made by the defaulted copy constructor each wipe their own secret when they are
// destroyed.
P256::~P256() { sodium_memzero(secret_.data(), secret_.size()); }

Result<P256> P256::from_pkcs8(std::string_view der) {
  auto document = parse_p256_pkcs8(der);
  // `fail_internal` turns the parser's diagnostic text into a `SigningError`.
  if (!document) return tl::unexpected(fail_internal("P256::from_pkcs8", document.error()));
  return P256(document->secret, document->public_key);
}

Result<P256> P256::from_secret(const ecdsa_p256::Secret& secret) {
  auto public_key = ecdsa_p256::public_key_of(secret);
  if (!public_key) return tl::unexpected(fail_internal("P256::from_secret", public_key.error()));
  return P256(secret, *public_key);
}

Result<P256> P256::generate() {
  auto secret = ecdsa_p256::random_secret();
  if (!secret) return tl::unexpected(fail_internal("P256::random_secret", secret.error()));
  auto key = from_secret(*secret);
  // `from_secret` has already copied the scalar into the key, so the local buffer can be wiped on
  // both success and failure.
  sodium_memzero(secret->data(), secret->size());
  return key;
}

Result<P256> P256::new_key_pair(const std::optional<std::filesystem::path>& path) {
  auto key = generate();
  // The key is returned unchanged when generation failed or when no path was given. In both cases
  // no document is encoded.
  if (!key || !path) return key;
  auto document = key->to_pkcs8_der();
  if (!document) {
    return tl::unexpected(fail_internal("P256::new_key_pair: to_pkcs8_der", document.error()));
  }
  auto written = write_key_file(*path, *document);
  // The DER holds the secret, so it is wiped whether or not the write succeeded. A write failure
  // such as an existing file arrives already as `Io`.
  sodium_memzero(document->data(), document->size());
  if (!written) return tl::unexpected(written.error());
  return key;
}

Result<std::pair<std::string, P256>> P256::new_key_pair_exportable() {
  auto key = generate();
  if (!key) return tl::unexpected(key.error());
  auto document = key->to_pkcs8_der();
  if (!document) {
    return tl::unexpected(
        fail_internal("P256::new_key_pair_exportable: to_pkcs8_der", document.error()));
  }
  return std::pair<std::string, P256>(std::move(*document), std::move(*key));
}

tl::expected<std::string, std::string> P256::to_pkcs8_der() const {
  return encode_p256_pkcs8(secret_, public_key_);
}

std::string_view P256::public_key() const {
  // The view points into `public_key_`. It stays valid only while this object lives.
  return std::string_view(reinterpret_cast<const char*>(public_key_.data()), public_key_.size());
}

Result<std::string> P256::sign(std::string_view payload) const {
  auto digest = sha256(payload);
  if (!digest) return tl::unexpected(fail_internal_text("P256::sign", "digest unavailable"));
  auto signature = ecdsa_p256::sign_digest(secret_, *digest);
  if (!signature) return tl::unexpected(fail_internal("P256::sign: sign_prehash", signature.error()));
  return std::move(*signature);
}

Result<std::string> P256::sign_prepared_transaction(const PreparedTransaction& prepared) const {
  // The digest type is checked as well as the algorithm, because a record built directly through
  // the constructor can pair them freely.
  if (prepared.algorithm() != Signature::P256_SHA256_ASN1 ||
      prepared.digest_type() != DigestType::Sha256) {
    return tl::unexpected(fail_internal_text("P256::sign_prepared_transaction",
                                             "algorithm and digest type mismatch or unsupported"));
  }
  Sha256Digest digest{};
  // A SHA-256 record keeps its digest in bytes 0-31 of the 64-byte buffer, so only that prefix is
  // signed.
  std::copy(prepared.digest().begin(), prepared.digest().begin() + 32, digest.begin());
  auto signature = ecdsa_p256::sign_digest(secret_, digest);
  if (!signature) {
    return tl::unexpected(
        fail_internal("P256::sign_prepared_transaction: sign_prehash", signature.error()));
  }
  return std::move(*signature);
}

}  // namespace qel::signing
