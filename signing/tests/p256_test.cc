/*
 * Tests the P-256 ECDSA signer. RFC 6979 vectors fix the expected signature bytes, and OpenSSL's
 * verifier checks signatures independently. Raw signing and signing a prepared record must give
 * identical bytes. Records of another scheme, and secrets outside the group, are refused with an
 * internal error and one logged detail.
 */
#include "signing/src/p256.h"

#include <memory>

#include <openssl/evp.h>
#include <openssl/x509.h>

#include <gtest/gtest.h>

#include "signing/tests/log_capture.h"
#include "tests/support/hex_bytes.h"

namespace qel::signing {
namespace {

using qel::test_support::from_hex;
using qel::test_support::to_hex;

// RFC 6979 appendix A.2.5: the P-256 key.
constexpr std::string_view k_rfc_secret =
    "c9afa9d845ba75166b5c215767b1d6934e50c3db36e89b127b8a622b120f6721";
constexpr std::string_view k_rfc_public =
    "0460fed4ba255a9d31c961eb74c6356d68c049b8923b61fa6ce669622e60f29fb67903fe1008b8bc99a41ae9e956"
    "28bc64f2f1b20c2d7e9f5177a3c294d4462299";

P256 rfc_key() {
  std::string bytes = from_hex(k_rfc_secret);
  ecdsa_p256::Secret secret{};
  std::copy(bytes.begin(), bytes.end(), secret.begin());
  // Dereferenced without a check because the RFC secret is a valid scalar.
  return *P256::from_secret(secret);
}

// Checks an ECDSA/SHA-256 signature with OpenSSL's own verifier.
bool openssl_verifies(std::string_view public_key, std::string_view payload,
                      std::string_view signature) {
  // SubjectPublicKeyInfo for id-ecPublicKey/prime256v1 followed by the point.
  std::string spki = from_hex("3059301306072a8648ce3d020106082a8648ce3d030107034200");
  // Appending the 65-byte point completes the DER structure whose header the prefix holds.
  spki += public_key;
  const auto* cursor = reinterpret_cast<const unsigned char*>(spki.data());
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> pkey(
      d2i_PUBKEY(nullptr, &cursor, static_cast<long>(spki.size())), EVP_PKEY_free);
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  // False when parsing, context creation, initialisation or verification fails; EVP_DigestVerify
  // hashes the payload with SHA-256 itself.
  return pkey && ctx &&
         EVP_DigestVerifyInit(ctx.get(), nullptr, EVP_sha256(), nullptr, pkey.get()) == 1 &&
         EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char*>(signature.data()),
                          signature.size(), reinterpret_cast<const unsigned char*>(payload.data()),
                          payload.size()) == 1;
}

TEST(P256Test, SignsTheRfc6979Vectors) {
  struct Case {
    std::string_view message, der;
  };
  // DER of (r, s) from RFC 6979 A.2.5, SHA-256 rows; s is used as given, not normalised.
  constexpr Case k_cases[] = {
      {"sample",
       "3046022100efd48b2aacb6a8fd1140dd9cd45e81d69d2c877b56aaf991c34d0ea84eaf3716022100f7cb1c942d"
       "657c41d436c7a1b6e29f65f3e900dbb9aff4064dc4ab2f843acda8"},
      {"test",
       "3045022100f1abb023518351cd71d881567b1ea663ed3efcf6c5132b354f28d3b0b7d383670220019f4113742a"
       "2b14bd25926b49c649155f267e60d3814b4c0cc84250e46f0083"},
  };
  auto key = rfc_key();
  EXPECT_EQ(to_hex(key.public_key()), k_rfc_public);
  EXPECT_EQ(key.algorithm(), Signature::P256_SHA256_ASN1);
  for (const auto& c : k_cases) {
    SCOPED_TRACE(c.message);
    auto signature = key.sign(c.message);
    ASSERT_TRUE(signature.has_value());
    // The nonce follows RFC 6979, so the signature is the same on every run and can be compared
    // byte for byte.
    EXPECT_EQ(to_hex(*signature), c.der);
    EXPECT_TRUE(openssl_verifies(key.public_key(), c.message, *signature));
  }
}

TEST(P256Test, RawAndPreparedPathsGiveTheSameBytes) {
  auto key = P256::new_key_pair(std::nullopt);
  ASSERT_TRUE(key.has_value());
  for (std::string_view payload : {std::string_view(""), std::string_view("payload")}) {
    SCOPED_TRACE(payload);
    auto raw = key->sign(payload);
    auto again = key->sign(payload);
    auto prepared = PreparedTransaction::new_(std::string(payload), Signature::P256_SHA256_ASN1);
    ASSERT_TRUE(raw && again && prepared);
    auto digest_signed = key->sign_prepared_transaction(*prepared);
    ASSERT_TRUE(digest_signed.has_value());
    // Two signatures of the same payload match because the nonce is deterministic; the prepared
    // path, which signs the record's SHA-256 digest, gives the same DER bytes.
    EXPECT_EQ(*raw, *again);
    EXPECT_EQ(*raw, *digest_signed);
    // Worked bound: each integer takes at most 33 bytes plus a 2-byte header, and the sequence
    // adds 2 more, so 2·35 + 2 = 72.
    EXPECT_LE(raw->size(), 72u);
    EXPECT_TRUE(openssl_verifies(key->public_key(), payload, *raw));
  }
}

TEST(P256Test, RefusesRecordsOfOtherSchemes) {
  auto key = rfc_key();
  auto ph = PreparedTransaction::new_("payload", Signature::ED25519_PH_SHA_512);
  ASSERT_TRUE(ph.has_value());
  // Claims P-256 but holds the SHA-512 digest type and the digest of the Ed25519ph record.
  PreparedTransaction wrong_digest("payload", Signature::P256_SHA256_ASN1, DigestType::Sha512,
                                   ph->digest());
  for (const auto* prepared : {&*ph, &wrong_digest}) {
    LogCapture log;
    auto signature = key.sign_prepared_transaction(*prepared);
    ASSERT_FALSE(signature.has_value());
    EXPECT_EQ(signature.error(), SigningError::internal());
    EXPECT_EQ(log.errors(), std::vector<std::string>{"P256::sign_prepared_transaction: "
                                                     "\"algorithm and digest type mismatch or "
                                                     "unsupported\""});
  }
}

TEST(P256Test, RejectsSecretsOutsideTheGroup) {
  struct Case {
    std::string_view name, secret;
  };
  constexpr Case k_cases[] = {
      {"zero", "0000000000000000000000000000000000000000000000000000000000000000"},
      {"order", "ffffffff00000000ffffffffffffffffbce6faada7179e84f3b9cac2fc632551"},
      {"all ones", "ffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff"},
  };
  for (const auto& c : k_cases) {
    SCOPED_TRACE(c.name);
    std::string bytes = from_hex(c.secret);
    ecdsa_p256::Secret secret{};
    std::copy(bytes.begin(), bytes.end(), secret.begin());
    LogCapture log;
    EXPECT_EQ(P256::from_secret(secret).error(), SigningError::internal());
    // Each bad scalar is logged as ScalarOutOfRange, while the caller sees only the internal
    // error.
    EXPECT_EQ(log.errors(), std::vector<std::string>{"P256::from_secret: ScalarOutOfRange"});
  }
}

}  // namespace
}  // namespace qel::signing
