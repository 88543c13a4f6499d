/*
 * Checks PreparedTransaction, which pairs a payload with the digest its signature scheme needs.
 * new_ picks SHA-256 or SHA-512 from the algorithm and fills a 64-byte digest buffer, and
 * digest_bytes exposes only the used prefix of that buffer. verify_integrity compares that prefix
 * with a digest of the payload under the stored digest type. A failure there returns an internal
 * error and logs one error record, which LogCapture collects for each case.
 */
#include "signing/src/prepared_transaction.h"

#include <gtest/gtest.h>

#include "signing/tests/log_capture.h"
#include "tests/support/hex_bytes.h"

namespace qel::signing {
namespace {

using qel::test_support::to_hex;

// Hex of all 64 buffer bytes, including the zero tail a 32-byte SHA-256 digest leaves, so every
// expected string below is 128 digits long.
std::string hex_of(const std::array<std::uint8_t, 64>& digest) {
  return to_hex(std::string_view(reinterpret_cast<const char*>(digest.data()), digest.size()));
}

TEST(PreparedTransactionTest, DigestsByScheme) {
  struct Case {
    Algorithm algorithm;
    DigestType type;
    std::string_view digest;
  };
  // SHA-256 and SHA-512 of the empty payload; the SHA-256 buffer is zero after byte 31.
  const Case k_cases[] = {
      {Signature::P256_SHA256_ASN1, DigestType::Sha256,
       "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"
       "0000000000000000000000000000000000000000000000000000000000000000"},
      {Signature::ED25519_PH_SHA_512, DigestType::Sha512,
       "cf83e1357eefb8bdf1542850d66d8007d620e4050b5715dc83f4a921d36ce9ce"
       "47d0d13c5d85f2b0ff8318d2877eec2f63b931bd47417a81a538327af927da3e"},
  };
  for (const auto& c : k_cases) {
    SCOPED_TRACE(algorithm_name(c.algorithm));
    // An empty payload is accepted; its digest is still computed.
    auto prepared = PreparedTransaction::new_("", c.algorithm);
    ASSERT_TRUE(prepared.has_value());
    EXPECT_EQ(prepared->algorithm(), c.algorithm);
    EXPECT_EQ(prepared->digest_type(), c.type);
    EXPECT_EQ(hex_of(prepared->digest()), c.digest);
    // digest_bytes is the prefix of the 64-byte digest() buffer that the digest type actually
    // fills.
    EXPECT_EQ(prepared->digest_bytes().size(), c.type == DigestType::Sha256 ? 32u : 64u);
    EXPECT_TRUE(prepared->verify_integrity().has_value());
  }
}

TEST(PreparedTransactionTest, PayloadComesBackOutUnchanged) {
  // The explicit length of 11 keeps the leading NUL, which the C-string constructor would
  // otherwise stop at.
  std::string payload("\x00\x01\xff payload", 11);
  auto prepared = PreparedTransaction::new_(payload, Signature::ED25519_PH_SHA_512);
  ASSERT_TRUE(prepared.has_value());
  EXPECT_EQ(prepared->payload(), payload);
  EXPECT_EQ(prepared->take_payload(), payload);
}

TEST(PreparedTransactionTest, PlainEd25519IsRefused) {
  auto prepared = PreparedTransaction::new_("payload", Signature::ED25519);
  ASSERT_FALSE(prepared.has_value());
  // Equality covers the message as well as the kind, and to_string puts "key invalid: " in front
  // of the message.
  EXPECT_EQ(prepared.error(), SigningError::key_invalid("ED25519 does not support digest signing"));
  EXPECT_EQ(prepared.error().to_string(), "key invalid: ED25519 does not support digest signing");
}

TEST(PreparedTransactionTest, VerifyIntegrityComparesOnlyTheDigestBytes) {
  auto sha256 = PreparedTransaction::new_("payload", Signature::P256_SHA256_ASN1);
  ASSERT_TRUE(sha256.has_value());
  auto digest = sha256->digest();
  digest[40] = 0xaa;  // past a SHA-256 digest: not compared
  // The four-argument constructor skips new_'s hashing, so a payload can be paired with any digest
  // and digest type.
  PreparedTransaction padded("payload", Signature::P256_SHA256_ASN1, DigestType::Sha256, digest);
  EXPECT_TRUE(padded.verify_integrity().has_value());

  struct Case {
    std::string_view name;
    PreparedTransaction prepared;
  };
  auto flipped = sha256->digest();
  flipped[0] ^= 1;
  // Each case changes one of the three inputs verify_integrity relates: a digest bit, one letter
  // of the payload, or the digest type, since the SHA-512 of the payload cannot match a SHA-256
  // buffer.
  Case cases[] = {
      {"changed digest", PreparedTransaction("payload", Signature::P256_SHA256_ASN1,
                                             DigestType::Sha256, flipped)},
      {"changed payload", PreparedTransaction("payloaD", Signature::P256_SHA256_ASN1,
                                              DigestType::Sha256, sha256->digest())},
      {"other digest type", PreparedTransaction("payload", Signature::P256_SHA256_ASN1,
                                                DigestType::Sha512, sha256->digest())},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh capture per case, so errors() holds only what this one call logged.
    LogCapture log;
    auto intact = c.prepared.verify_integrity();
    ASSERT_FALSE(intact.has_value());
    EXPECT_EQ(intact.error(), SigningError::internal());
    EXPECT_EQ(log.errors(), std::vector<std::string>{"PreparedTransaction::verify_integrity: "
                                                     "\"transaction digest mismatch\""});
  }
}

}  // namespace
}  // namespace qel::signing
