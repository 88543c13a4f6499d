#include "protos/src/verify.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/params.h>
#include <sodium.h>

namespace qel::protos {
namespace {

using sdk::transaction::Signature;
using sdk::transaction::TransactionError;

constexpr std::size_t k_ed25519_key_size = 32;
constexpr std::size_t k_ed25519_signature_size = 64;
constexpr std::size_t k_p256_point_size = 65;

tl::unexpected<TransactionError> refuse(TransactionError::Code code, std::string_view message) {
  TransactionError error;
  error.set_code(code);
  error.set_message(std::string(message));
  return tl::unexpected(std::move(error));
}

tl::unexpected<TransactionError> verification_failed() {
  return refuse(TransactionError::INVALID_SIGNATURE, "signature verification failed");
}

const unsigned char* bytes_of(std::string_view text) {
  // An empty view may hold a null pointer; the libraries want a valid one even for length 0.
  static constexpr unsigned char k_empty = 0;
  return text.empty() ? &k_empty : reinterpret_cast<const unsigned char*>(text.data());
}

bool sodium_ready() {
  static const bool ready = sodium_init() >= 0;
  return ready;
}

struct BnCtxFree {
  void operator()(BN_CTX* ctx) const { BN_CTX_free(ctx); }
};
struct EvpPkeyFree {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct EvpPkeyCtxFree {
  void operator()(EVP_PKEY_CTX* ctx) const { EVP_PKEY_CTX_free(ctx); }
};
struct EvpMdCtxFree {
  void operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }
};

// The body of is_edwards_point, with its numbers taken from `ctx`.
bool decodes_as_edwards_point(std::string_view encoded, BN_CTX* ctx) {
  std::array<unsigned char, k_ed25519_key_size> y_bytes{};
  for (std::size_t i = 0; i < y_bytes.size(); ++i) {
    y_bytes[i] = static_cast<unsigned char>(encoded[i]);
  }
  const bool x_sign = (y_bytes[31] & 0x80) != 0;
  y_bytes[31] &= 0x7F;

  BIGNUM* p = BN_CTX_get(ctx);
  BIGNUM* d = BN_CTX_get(ctx);
  BIGNUM* y = BN_CTX_get(ctx);
  BIGNUM* u = BN_CTX_get(ctx);
  BIGNUM* v = BN_CTX_get(ctx);
  BIGNUM* t = BN_CTX_get(ctx);
  BIGNUM* exponent = BN_CTX_get(ctx);
  if (exponent == nullptr) return false;

  // p = 2^255 - 19; d = -121665 / 121666 mod p.
  if (!BN_set_bit(p, 255) || !BN_sub_word(p, 19)) return false;
  if (!BN_set_word(t, 121666) || BN_mod_inverse(d, t, p, ctx) == nullptr) return false;
  if (!BN_set_word(t, 121665) || !BN_mod_mul(d, d, t, p, ctx) || !BN_sub(d, p, d)) return false;

  if (BN_lebin2bn(y_bytes.data(), static_cast<int>(y_bytes.size()), y) == nullptr) return false;
  if (BN_cmp(y, p) >= 0) return false;

  // x^2 = (y^2 - 1) / (d y^2 + 1)
  if (!BN_mod_sqr(t, y, p, ctx)) return false;
  if (!BN_mod_sub(u, t, BN_value_one(), p, ctx)) return false;
  if (!BN_mod_mul(v, d, t, p, ctx) || !BN_mod_add(v, v, BN_value_one(), p, ctx)) return false;
  if (BN_mod_inverse(v, v, p, ctx) == nullptr) return false;
  if (!BN_mod_mul(t, u, v, p, ctx)) return false;
  if (BN_is_zero(t)) return !x_sign;

  // Euler's criterion: t is a square exactly when t^((p-1)/2) = 1.
  if (!BN_sub(exponent, p, BN_value_one()) || !BN_rshift1(exponent, exponent)) return false;
  if (!BN_mod_exp(t, t, exponent, p, ctx)) return false;
  return BN_is_one(t) != 0;
}

// True when the 32 bytes decode as a compressed Edwards point (RFC 8032, 5.1.3): y below the
// field prime, x^2 = (y^2 - 1) / (d y^2 + 1) a square, and no sign bit on x = 0. Small-order
// points decode; the signature check refuses them later.
bool is_edwards_point(std::string_view encoded) {
  std::unique_ptr<BN_CTX, BnCtxFree> ctx(BN_CTX_new());
  if (!ctx) return false;
  BN_CTX_start(ctx.get());
  const bool decodes = decodes_as_edwards_point(encoded, ctx.get());
  BN_CTX_end(ctx.get());
  return decodes;
}

Result<void, TransactionError> verify_ed25519(const Signature& signature,
                                              std::string_view message) {
  const std::string& key = signature.public_key();
  const std::string& sig = signature.signature();
  if (key.size() != k_ed25519_key_size || sig.size() != k_ed25519_signature_size ||
      !sodium_ready()) {
    return verification_failed();
  }
  if (crypto_sign_verify_detached(bytes_of(sig), bytes_of(message), message.size(),
                                  bytes_of(key)) != 0) {
    return verification_failed();
  }
  return {};
}

Result<void, TransactionError> verify_ed25519_ph(const Signature& signature,
                                                 std::string_view message) {
  const std::string& key = signature.public_key();
  const std::string& sig = signature.signature();
  if (key.size() != k_ed25519_key_size) {
    return refuse(TransactionError::INVALID_SIGNATURE, "public key has an invalid length");
  }
  if (!is_edwards_point(key)) {
    return refuse(TransactionError::INVALID_SIGNATURE, "public key is invalid");
  }
  if (sig.size() != k_ed25519_signature_size) {
    return refuse(TransactionError::INVALID_SIGNATURE, "signature format is invalid");
  }
  if (!sodium_ready()) return verification_failed();

  // The signer prehashes once itself; Ed25519ph then hashes that digest again.
  std::array<unsigned char, crypto_hash_sha512_BYTES> digest{};
  crypto_hash_sha512(digest.data(), bytes_of(message), message.size());
  crypto_sign_ed25519ph_state state;
  crypto_sign_ed25519ph_init(&state);
  crypto_sign_ed25519ph_update(&state, digest.data(), digest.size());
  if (crypto_sign_ed25519ph_final_verify(&state, bytes_of(sig), bytes_of(key)) != 0) {
    return verification_failed();
  }
  return {};
}

bool p256_verifies(const Signature& signature, std::string_view message) {
  const std::string& key = signature.public_key();
  // Only the uncompressed form: 0x04, x, y.
  if (key.size() != k_p256_point_size || key[0] != 0x04) return false;

  std::unique_ptr<EVP_PKEY_CTX, EvpPkeyCtxFree> key_ctx(
      EVP_PKEY_CTX_new_from_name(nullptr, "EC", nullptr));
  if (!key_ctx || EVP_PKEY_fromdata_init(key_ctx.get()) != 1) return false;
  char group[] = "prime256v1";
  std::string point = key;
  OSSL_PARAM params[] = {
      OSSL_PARAM_construct_utf8_string(OSSL_PKEY_PARAM_GROUP_NAME, group, 0),
      OSSL_PARAM_construct_octet_string(OSSL_PKEY_PARAM_PUB_KEY, point.data(), point.size()),
      OSSL_PARAM_construct_end(),
  };
  EVP_PKEY* raw_key = nullptr;
  // Decoding the point checks that it lies on the curve.
  if (EVP_PKEY_fromdata(key_ctx.get(), &raw_key, EVP_PKEY_PUBLIC_KEY, params) != 1) {
    return false;
  }
  std::unique_ptr<EVP_PKEY, EvpPkeyFree> public_key(raw_key);

  std::unique_ptr<EVP_MD_CTX, EvpMdCtxFree> md_ctx(EVP_MD_CTX_new());
  if (!md_ctx || EVP_DigestVerifyInit_ex(md_ctx.get(), nullptr, "SHA256", nullptr, nullptr,
                                         public_key.get(), nullptr) != 1) {
    return false;
  }
  // OpenSSL insists on strict DER (no trailing bytes, minimal lengths) and 1 <= r, s < n.
  const std::string& sig = signature.signature();
  return EVP_DigestVerify(md_ctx.get(), bytes_of(sig), sig.size(), bytes_of(message),
                          message.size()) == 1;
}

Result<void, TransactionError> verify_p256(const Signature& signature, std::string_view message) {
  const bool verified = p256_verifies(signature, message);
  // A refusal leaves reasons on this thread's OpenSSL error queue; they are not ours to keep.
  ERR_clear_error();
  if (!verified) return verification_failed();
  return {};
}

}  // namespace

Result<void, TransactionError> verify(const Signature& signature, std::string_view message) {
  // The stored number, not the enumeration: any number may arrive on the wire.
  switch (static_cast<int>(signature.algorithm())) {
    case Signature::P256_SHA256_ASN1:
      return verify_p256(signature, message);
    case Signature::ED25519:
      return verify_ed25519(signature, message);
    case Signature::ED25519_PH_SHA_512:
      return verify_ed25519_ph(signature, message);
    default:
      return refuse(TransactionError::BAD_REQUEST, "unsupported request signature algorithm");
  }
}

}  // namespace qel::protos
