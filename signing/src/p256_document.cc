/*
 * Converts P-256 keys between PKCS#8 PrivateKeyInfo DER and raw secret/public-point arrays using
 * the OpenSSL 3 provider API. Parsing walks the chain DER, then PKCS8_PRIV_KEY_INFO, then
 * EVP_PKEY, then the group name and private scalar. It then compares any point the document
 * records with the point derived from the scalar. Encoding runs the other way, through an
 * OSSL_PARAM set and EVP_PKEY_fromdata. Every OpenSSL object is held in a unique_ptr, so each
 * early return frees it, and secret-bearing buffers are cleared.
 */
#include "signing/src/p256_document.h"

#include <memory>

#include <openssl/core_names.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>
#include <openssl/x509.h>
#include <sodium.h>

#include "signing/src/openssl_error.h"
#include "signing/src/openssl_ptr.h"

namespace qel::signing {
namespace {

// These deleters let each OpenSSL object below be released on every return path.
struct Pkcs8Free {
  void operator()(PKCS8_PRIV_KEY_INFO* p8) const { PKCS8_PRIV_KEY_INFO_free(p8); }
};
struct ParamBldFree {
  void operator()(OSSL_PARAM_BLD* bld) const { OSSL_PARAM_BLD_free(bld); }
};
struct ParamFree {
  void operator()(OSSL_PARAM* params) const { OSSL_PARAM_free(params); }
};
struct PkeyCtxFree {
  void operator()(EVP_PKEY_CTX* ctx) const { EVP_PKEY_CTX_free(ctx); }
};
using Pkcs8 = std::unique_ptr<PKCS8_PRIV_KEY_INFO, Pkcs8Free>;

// This is OpenSSL's name for the P-256 group. The same constant both checks parsed keys and labels
// encoded ones.
constexpr std::string_view k_curve_name = "prime256v1";

}  // namespace

P256Document::~P256Document() { sodium_memzero(secret.data(), secret.size()); }

tl::expected<P256Document, std::string> parse_p256_pkcs8(std::string_view der) {
  const auto* cursor = reinterpret_cast<const unsigned char*>(der.data());
  const auto* end = cursor + der.size();
  // d2i advances `cursor` past the bytes it consumed, which the following check relies on.
  Pkcs8 p8(d2i_PKCS8_PRIV_KEY_INFO(nullptr, &cursor, static_cast<long>(der.size())));
  if (!p8) return tl::unexpected(take_openssl_error("not a PKCS#8 document"));
  // The input must be exactly one structure. A valid document followed by extra bytes is refused.
  if (cursor != end) return tl::unexpected(std::string("Der(\"trailing data\")"));
  Pkey pkey(EVP_PKCS82PKEY(p8.get()));
  if (!pkey) return tl::unexpected(take_openssl_error("unreadable private key"));
  // This rejects any key that is not EC, such as an Ed25519 or RSA PrivateKeyInfo.
  if (EVP_PKEY_get_base_id(pkey.get()) != EVP_PKEY_EC) {
    return tl::unexpected(std::string("UnknownAlgorithm"));
  }
  char group[64] = {};
  std::size_t group_len = 0;
  if (EVP_PKEY_get_utf8_string_param(pkey.get(), OSSL_PKEY_PARAM_GROUP_NAME, group, sizeof group,
                                     &group_len) != 1 ||
      std::string_view(group, group_len) != k_curve_name) {
    // A failed parameter lookup may leave entries on the error queue. Clearing it keeps them from
    // surfacing in a later diagnostic.
    ERR_clear_error();
    return tl::unexpected(std::string("UnknownCurve"));
  }
  BIGNUM* raw_scalar = nullptr;
  if (EVP_PKEY_get_bn_param(pkey.get(), OSSL_PKEY_PARAM_PRIV_KEY, &raw_scalar) != 1) {
    return tl::unexpected(take_openssl_error("missing private key"));
  }
  // The Bn handle clears and frees the scalar on every return below.
  Bn scalar(raw_scalar);
  P256Document document;
  // BN_bn2binpad left-pads to 32 bytes and fails when the number needs more. For example, a
  // 33-byte scalar returns -1 and yields `ScalarOutOfRange`.
  if (BN_bn2binpad(scalar.get(), document.secret.data(), 32) != 32) {
    return tl::unexpected(std::string("ScalarOutOfRange"));
  }
  // Deriving the point also runs `public_key_of`'s checks on the scalar. Its error text is passed
  // through unchanged.
  auto derived = ecdsa_p256::public_key_of(document.secret);
  if (!derived) return tl::unexpected(derived.error());
  // OpenSSL fills in the public point from the secret when the document has none, so a
  // difference here is a recorded point that belongs to another key.
  unsigned char recorded[133] = {};
  std::size_t recorded_len = 0;
  if (EVP_PKEY_get_octet_string_param(pkey.get(), OSSL_PKEY_PARAM_PUB_KEY, recorded,
                                      sizeof recorded, &recorded_len) == 1) {
    // The recorded encoding goes through `uncompressed_point` before the comparison, so a point
    // stored in another form can still match the derived one.
    auto point = ecdsa_p256::uncompressed_point(
        std::string_view(reinterpret_cast<const char*>(recorded), recorded_len));
    if (!point) return tl::unexpected(point.error());
    if (*point != *derived) {
      return tl::unexpected(
          std::string("KeyRejected(\"public key does not match the private key\")"));
    }
  }
  ERR_clear_error();
  // The stored point is the derived one, which is equal to any recorded point that passed the
  // check above.
  document.public_key = *derived;
  return document;
}

tl::expected<std::string, std::string> encode_p256_pkcs8(const ecdsa_p256::Secret& secret,
                                                         const ecdsa_p256::PublicKey& public_key) {
  // BN_bin2bn reads the secret as big-endian. A null result from either allocation falls into the
  // same error branch.
  Bn scalar(BN_bin2bn(secret.data(), static_cast<int>(secret.size()), nullptr));
  std::unique_ptr<OSSL_PARAM_BLD, ParamBldFree> builder(OSSL_PARAM_BLD_new());
  if (!scalar || !builder ||
      OSSL_PARAM_BLD_push_utf8_string(builder.get(), OSSL_PKEY_PARAM_GROUP_NAME,
                                      k_curve_name.data(), k_curve_name.size()) != 1 ||
      OSSL_PARAM_BLD_push_BN(builder.get(), OSSL_PKEY_PARAM_PRIV_KEY, scalar.get()) != 1 ||
      OSSL_PARAM_BLD_push_octet_string(builder.get(), OSSL_PKEY_PARAM_PUB_KEY, public_key.data(),
                                       public_key.size()) != 1) {
    return tl::unexpected(take_openssl_error("building key parameters failed"));
  }
  std::unique_ptr<OSSL_PARAM, ParamFree> params(OSSL_PARAM_BLD_to_param(builder.get()));
  std::unique_ptr<EVP_PKEY_CTX, PkeyCtxFree> ctx(EVP_PKEY_CTX_new_from_name(nullptr, "EC", nullptr));
  EVP_PKEY* raw_pkey = nullptr;
  if (!params || !ctx || EVP_PKEY_fromdata_init(ctx.get()) != 1 ||
      EVP_PKEY_fromdata(ctx.get(), &raw_pkey, EVP_PKEY_KEYPAIR, params.get()) != 1) {
    return tl::unexpected(take_openssl_error("building the key failed"));
  }
  Pkey pkey(raw_pkey);
  Pkcs8 p8(EVP_PKEY2PKCS8(pkey.get()));
  unsigned char* der = nullptr;
  // i2d allocates `der` itself. A null `p8` is mapped to -1 so that both failures take the same
  // error path.
  int len = p8 ? i2d_PKCS8_PRIV_KEY_INFO(p8.get(), &der) : -1;
  if (len <= 0) return tl::unexpected(take_openssl_error("encoding failed"));
  std::string document(reinterpret_cast<const char*>(der), static_cast<std::size_t>(len));
  // The DER buffer holds the secret, so it is cleared before being freed once the copy into
  // `document` is made.
  OPENSSL_clear_free(der, static_cast<std::size_t>(len));
  return document;
}

}  // namespace qel::signing
