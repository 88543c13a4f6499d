/*
 * Checks the Ed25519 signer against published vectors and against ed25519ph_reference, a
 * step-by-step Ed25519ph written with libsodium primitives. Raw signing must reproduce the RFC
 * 8032 vectors. The reference is first checked against the RFC's pre-hash vector, then used to
 * show that the pre-hashed path signs the record's SHA-512 digest as its message. The remaining
 * tests cover refusals, which return an error and leave one record that LogCapture collects, and
 * generated keys, which are checked with libsodium's own verifier.
 */
#include "signing/src/ed25519.h"

#include <sodium.h>

#include <gtest/gtest.h>

#include "signing/src/digest.h"
#include "signing/tests/log_capture.h"
#include "tests/support/hex_bytes.h"

namespace qel::signing {
namespace {

using qel::test_support::from_hex;
using qel::test_support::to_hex;

// Callers pass exactly 64 hex digits, which fill the secret; a shorter text would leave the
// remaining bytes zero.
Ed25519Secret secret_of(std::string_view hex) {
  std::string bytes = from_hex(hex);
  Ed25519Secret secret{};
  std::copy(bytes.begin(), bytes.end(), secret.begin());
  return secret;
}

// The digest's bytes as a string, so they can be handed to ed25519ph_reference as the message.
std::string digest_view(const Sha512Digest& digest) {
  return std::string(digest.begin(), digest.end());
}

// Ed25519ph written out step by step as RFC 8032 section 5.1 defines it (phflag 1, empty
// context), independent of libsodium's own Ed25519ph: the reference for the pre-hashed path.
std::string ed25519ph_reference(const Ed25519Secret& secret, std::string_view message) {
  unsigned char h[64], ph[64], r_hash[64], k_hash[64];
  unsigned char a[32], r[32], k[32], big_r[32], public_key[32], s[32], ka[32];
  // h is SHA-512 of the secret: its first half becomes the scalar a, and its second half is the
  // prefix hashed into the nonce.
  crypto_hash_sha512(h, secret.data(), secret.size());
  std::copy(h, h + 32, a);
  // Standard Ed25519 clamping: clear the low three bits, clear the top bit and set the one below
  // it; because a is already clamped, the _noclamp base multiply gives A = a·B.
  a[0] &= 248;
  a[31] &= 127;
  a[31] |= 64;
  crypto_scalarmult_ed25519_base_noclamp(public_key, a);
  // ph = SHA-512(message); both later hashes take ph in place of the message itself.
  crypto_hash_sha512(ph, reinterpret_cast<const unsigned char*>(message.data()), message.size());
  // The flag and context-length bytes are appended as single chars, because a string literal would
  // stop at the embedded NUL.
  std::string dom = std::string("SigEd25519 no Ed25519 collisions") + '\x01' + '\x00';

  crypto_hash_sha512_state state;
  crypto_hash_sha512_init(&state);
  crypto_hash_sha512_update(&state, reinterpret_cast<const unsigned char*>(dom.data()), dom.size());
  crypto_hash_sha512_update(&state, h + 32, 32);
  crypto_hash_sha512_update(&state, ph, 64);
  crypto_hash_sha512_final(&state, r_hash);
  // Nonce r = SHA-512(dom || prefix || ph) reduced modulo the group order, and R = r·B.
  crypto_core_ed25519_scalar_reduce(r, r_hash);
  crypto_scalarmult_ed25519_base_noclamp(big_r, r);

  crypto_hash_sha512_init(&state);
  crypto_hash_sha512_update(&state, reinterpret_cast<const unsigned char*>(dom.data()), dom.size());
  crypto_hash_sha512_update(&state, big_r, 32);
  crypto_hash_sha512_update(&state, public_key, 32);
  crypto_hash_sha512_update(&state, ph, 64);
  crypto_hash_sha512_final(&state, k_hash);
  // Challenge k = SHA-512(dom || R || A || ph), reduced the same way.
  crypto_core_ed25519_scalar_reduce(k, k_hash);

  // a is below 2^255; reduce it before the scalar arithmetic, which wants canonical inputs.
  unsigned char a_wide[64] = {};
  // The reduce function takes 64 bytes, so a is widened with a zero upper half before it is
  // reduced.
  std::copy(a, a + 32, a_wide);
  unsigned char a_reduced[32];
  crypto_core_ed25519_scalar_reduce(a_reduced, a_wide);
  crypto_core_ed25519_scalar_mul(ka, k, a_reduced);
  // S = k·a + r modulo the order; the signature is the 32 bytes of R followed by the 32 bytes of
  // S.
  crypto_core_ed25519_scalar_add(s, ka, r);
  return std::string(reinterpret_cast<char*>(big_r), 32) + std::string(reinterpret_cast<char*>(s), 32);
}

TEST(Ed25519Test, SignsTheRfc8032Vectors) {
  struct Case {
    std::string_view secret, public_key, message, signature;
  };
  // Each case holds the secret, the expected public key, the message and the signature, all in
  // hex; the first message is empty.
  constexpr Case k_cases[] = {
      {"9d61b19deffd5a60ba844af492ec2cc44449c5697b326919703bac031cae7f60",
       "d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a", "",
       "e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e065224901555fb8821590a33bacc61e39701"
       "cf9b46bd25bf5f0595bbe24655141438e7a100b"},
      {"4ccd089b28ff96da9db6c346ec114e0f5b8a319f35aba624da8cf6ed4fb8a6fb",
       "3d4017c3e843895a92b70aa74d1b7ebc9c982ccf2ec4968cc0cd55f12af4660c", "72",
       "92a009a9f0d4cab8720e820b5f642540a2b27b5416503f8fb3762223ebdb69da085ac1e43e15996e458f3613d"
       "0f11d8c387b2eaeb4302aeeb00d291612bb0c00"},
      {"c5aa8df43f9f837bedb7442f31dcb7b166d38535076f094b85ce3a2e0b4458f7",
       "fc51cd8e6218a1a38da47ed00230f0580816ed13ba3303ac5deb911548908025", "af82",
       "6291d657deec24024827e69c3abe01a30ce548a284743a445e3680d7db5ac3ac18ff9b538d16f290ae67f7609"
       "84dc6594a7c15e9716ed28dc027beceea1ec40a"},
  };
  for (const auto& c : k_cases) {
    SCOPED_TRACE(c.secret);
    auto key = Ed25519::from_secret(secret_of(c.secret), Signature::ED25519);
    EXPECT_EQ(to_hex(key.public_key()), c.public_key);
    EXPECT_EQ(key.algorithm(), Signature::ED25519);
    // from_hex of an empty string gives zero bytes, so the first case signs an empty payload.
    auto signature = key.sign(from_hex(c.message));
    ASSERT_TRUE(signature.has_value());
    EXPECT_EQ(to_hex(*signature), c.signature);
  }
}

TEST(Ed25519Test, ReferenceConstructionMatchesTheRfc8032PrehashVector) {
  auto secret = secret_of("833536428a98040dbef1fa00c60dfccac0b6d05da66217b5d9444327b5023ecd");
  // Checks the reference on its own against the RFC's Ed25519ph vector for "abc", so the next test
  // can rely on it.
  EXPECT_EQ(to_hex(ed25519ph_reference(secret, "abc")),
            "98a70222f0b8121aa9d30f813d683f809e462b469c7ff87639499bb94e6dae4131f85042463c2a355a200"
            "3d062adf5aaa10b8c61e636062aaad11c2a26083406");
}

TEST(Ed25519Test, PrehashedSignatureTakesTheStoredDigestAsItsMessage) {
  auto secret = secret_of("833536428a98040dbef1fa00c60dfccac0b6d05da66217b5d9444327b5023ecd");
  // The explicit length 4 keeps the whole binary payload in the view rather than relying on the
  // literal's terminator.
  for (std::string_view payload : {std::string_view(""), std::string_view("abc"),
                                   std::string_view("\x08\x01\x10\x02", 4)}) {
    SCOPED_TRACE(to_hex(payload));
    auto prepared = PreparedTransaction::new_(std::string(payload), Signature::ED25519_PH_SHA_512);
    ASSERT_TRUE(prepared.has_value());
    // Both kinds of Ed25519 key sign a pre-hashed record the same way.
    for (auto algorithm : {Signature::ED25519_PH_SHA_512, Signature::ED25519}) {
      auto key = Ed25519::from_secret(secret, algorithm);
      auto signature = key.sign_prepared_transaction(*prepared);
      ASSERT_TRUE(signature.has_value());
      // The value signed is SHA-512(SHA-512(payload)): one hash by the record, one by Ed25519ph.
      EXPECT_EQ(to_hex(*signature),
                to_hex(ed25519ph_reference(secret, digest_view(*sha512(payload)))));
      // Signing the payload directly with Ed25519ph gives a different result, which shows that the
      // record's digest, not the payload, is the message.
      EXPECT_NE(to_hex(*signature), to_hex(ed25519ph_reference(secret, payload)));
    }
  }
}

TEST(Ed25519Test, PrehashedKeyRefusesRawSigning) {
  auto key = Ed25519::from_secret(Ed25519Secret{}, Signature::ED25519_PH_SHA_512);
  auto signature = key.sign("payload");
  ASSERT_FALSE(signature.has_value());
  // The error equals a key_invalid error with exactly this text, and to_string puts "key invalid:
  // " in front of it.
  EXPECT_EQ(signature.error(),
            SigningError::key_invalid("Ed25519Ph keys must use sign_prepared_transaction"));
  EXPECT_EQ(signature.error().to_string(),
            "key invalid: Ed25519Ph keys must use sign_prepared_transaction");
}

TEST(Ed25519Test, RefusesRecordsOfOtherSchemes) {
  auto key = Ed25519::from_secret(Ed25519Secret{}, Signature::ED25519_PH_SHA_512);
  auto p256 = PreparedTransaction::new_("payload", Signature::P256_SHA256_ASN1);
  ASSERT_TRUE(p256.has_value());
  // A record that claims Ed25519ph but carries a SHA-256 digest type and the P-256 record's
  // digest, so that the digest type is checked as well as the algorithm.
  PreparedTransaction wrong_digest("payload", Signature::ED25519_PH_SHA_512, DigestType::Sha256,
                                   p256->digest());
  for (const auto* prepared : {&*p256, &wrong_digest}) {
    // A fresh capture on each pass means errors() holds only this call's record. The caller
    // receives a bare internal error, and the detail goes only to the log.
    LogCapture log;
    auto signature = key.sign_prepared_transaction(*prepared);
    ASSERT_FALSE(signature.has_value());
    EXPECT_EQ(signature.error(), SigningError::internal());
    EXPECT_EQ(log.errors(), std::vector<std::string>{"Ed25519::sign_prepared_transaction: "
                                                     "\"algorithm and digest type mismatch or "
                                                     "unsupported\""});
  }
}

TEST(Ed25519Test, GeneratedKeysSignVerifiably) {
  auto key = Ed25519::new_key_pair(std::nullopt);
  ASSERT_TRUE(key.has_value());
  auto signature = key->sign("payload");
  ASSERT_TRUE(signature.has_value());
  // libsodium's detached verifier returns 0 when the signature is valid for the 7-byte payload
  // under the public key.
  EXPECT_EQ(crypto_sign_verify_detached(
                reinterpret_cast<const unsigned char*>(signature->data()),
                reinterpret_cast<const unsigned char*>("payload"), 7,
                reinterpret_cast<const unsigned char*>(key->public_key().data())),
            0);
  auto other = Ed25519::new_key_pair(std::nullopt);
  ASSERT_TRUE(other.has_value());
  // Two generated keys differ, so generation does not repeat a fixed key.
  EXPECT_NE(key->public_key(), other->public_key());
}

}  // namespace
}  // namespace qel::signing
