/*
 * Builds Ed25519 keys with libsodium from a 32-byte seed, whether read from a PKCS#8 document,
 * drawn at random or given directly, and signs with them. Each key holds libsodium's 64-byte form,
 * seed then public key. The public key is therefore the second half, and the document is rebuilt
 * from the two halves. Reading and generating both go through the private constructor. The
 * algorithm fixed there makes sign refuse keys built for the pre-hashed scheme.
 */
#include "signing/src/ed25519.h"

#include <sodium.h>

#include "signing/src/key_file.h"
#include "signing/src/signing_log.h"
#include "signing/src/sodium_init.h"

namespace qel::signing {
namespace {

constexpr std::size_t k_signature_len = crypto_sign_ed25519_BYTES;

// An empty view may carry a null pointer; libsodium wants a valid one even for no bytes.
const unsigned char* bytes_of(std::string_view bytes) {
  // Static, so the returned pointer stays valid after the call returns.
  static constexpr unsigned char k_empty = 0;
  return bytes.empty() ? &k_empty : reinterpret_cast<const unsigned char*>(bytes.data());
}

}  // namespace

Ed25519::Ed25519(const Ed25519Secret& secret, Algorithm algorithm) : algorithm_(algorithm) {
  // Initialises the library before any key is derived, whichever factory reached the constructor.
  init_sodium();
  std::array<std::uint8_t, 32> public_key{};
  // Fills signing_key_ with the 32-byte seed followed by the 32-byte public key derived from it.
  crypto_sign_ed25519_seed_keypair(public_key.data(), signing_key_.data(), secret.data());
}

Ed25519::~Ed25519() { sodium_memzero(signing_key_.data(), signing_key_.size()); }

Ed25519 Ed25519::from_secret(const Ed25519Secret& secret, Algorithm algorithm) {
  return Ed25519(secret, algorithm);
}

Result<Ed25519> Ed25519::read(std::string_view der, Algorithm algorithm) {
  auto document = parse_ed25519_pkcs8(der);
  if (!document) return tl::unexpected(fail_internal("Ed25519::from_pkcs8", document.error()));
  Ed25519 key(document->secret, algorithm);
  // A document that carries a public key must match the one derived from its seed, compared in
  // constant time. A version-0 document has none and is accepted on the seed alone.
  if (document->public_key &&
      sodium_memcmp(document->public_key->data(), key.signing_key_.data() + 32, 32) != 0) {
    return tl::unexpected(fail_internal("Ed25519::from_pkcs8", "KeyRejected(\"public key does not "
                                                                "match the private key\")"));
  }
  return key;
}

Result<Ed25519> Ed25519::from_pkcs8(std::string_view der) {
  return read(der, Signature::ED25519);
}

Result<Ed25519> Ed25519::from_pkcs8_ph(std::string_view der) {
  return read(der, Signature::ED25519_PH_SHA_512);
}

// Encoding the document cannot fail here, so only writing the file can.
Result<Ed25519> Ed25519::generate(const std::optional<std::filesystem::path>& path,
                                  Algorithm algorithm) {
  init_sodium();
  Ed25519Secret secret{};
  randombytes_buf(secret.data(), secret.size());
  Ed25519 key(secret, algorithm);
  // The key has already copied what it needs, so the random seed is wiped at once.
  sodium_memzero(secret.data(), secret.size());
  if (path) {
    std::string document = key.to_pkcs8_der();
    auto written = write_key_file(*path, document);
    // The document holds the seed, so its buffer is wiped whether or not the write succeeded.
    sodium_memzero(document.data(), document.size());
    if (!written) return tl::unexpected(written.error());
  }
  return key;
}

Result<Ed25519> Ed25519::new_key_pair(const std::optional<std::filesystem::path>& path) {
  return generate(path, Signature::ED25519);
}

Result<Ed25519> Ed25519::new_key_pair_ph(const std::optional<std::filesystem::path>& path) {
  return generate(path, Signature::ED25519_PH_SHA_512);
}

Result<std::pair<std::string, Ed25519>> Ed25519::new_key_pair_exportable() {
  auto key = generate(std::nullopt, Signature::ED25519);
  if (!key) return tl::unexpected(key.error());
  // The returned document contains the seed; the caller receives it unwiped.
  std::string document = key->to_pkcs8_der();
  return std::pair<std::string, Ed25519>(std::move(document), std::move(*key));
}

std::string Ed25519::to_pkcs8_der() const {
  Ed25519Secret secret{};
  Ed25519PublicKey public_key{};
  // Splits the 64-byte form back into seed and public key for the encoder. The local seed copy is
  // wiped after encoding, but the returned document still holds the seed.
  std::copy(signing_key_.begin(), signing_key_.begin() + 32, secret.begin());
  std::copy(signing_key_.begin() + 32, signing_key_.end(), public_key.begin());
  std::string document = encode_ed25519_pkcs8(secret, public_key);
  sodium_memzero(secret.data(), secret.size());
  return document;
}

std::string_view Ed25519::public_key() const {
  return std::string_view(reinterpret_cast<const char*>(signing_key_.data() + 32), 32);
}

Result<std::string> Ed25519::sign(std::string_view payload) const {
  // Keeps a key made for Ed25519ph from ever producing a plain Ed25519 signature.
  if (algorithm_ == Signature::ED25519_PH_SHA_512) {
    return tl::unexpected(
        SigningError::key_invalid("Ed25519Ph keys must use sign_prepared_transaction"));
  }
  std::string signature(k_signature_len, '\0');
  // A null length output is passed because the signature is always exactly 64 bytes, the size
  // already reserved.
  crypto_sign_ed25519_detached(reinterpret_cast<unsigned char*>(signature.data()), nullptr,
                               bytes_of(payload), payload.size(), signing_key_.data());
  return signature;
}

Result<std::string> Ed25519::sign_prepared_transaction(const PreparedTransaction& prepared) const {
  if (prepared.algorithm() != Signature::ED25519_PH_SHA_512 ||
      prepared.digest_type() != DigestType::Sha512) {
    return tl::unexpected(fail_internal_text("Ed25519::sign_prepared_transaction",
                                             "algorithm and digest type mismatch or unsupported"));
  }
  // Ed25519ph hashes its message once more: the message is the stored SHA-512 digest, so the
  // value signed is SHA-512(SHA-512(payload)).
  crypto_sign_ed25519ph_state state;
  crypto_sign_ed25519ph_init(&state);
  // Only the stored digest is hashed here; the original payload is never seen by this method.
  crypto_sign_ed25519ph_update(&state, prepared.digest().data(), prepared.digest().size());
  std::string signature(k_signature_len, '\0');
  crypto_sign_ed25519ph_final_create(&state, reinterpret_cast<unsigned char*>(signature.data()),
                                     nullptr, signing_key_.data());
  return signature;
}

}  // namespace qel::signing
