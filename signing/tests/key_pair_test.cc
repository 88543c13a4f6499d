/*
 * Tests KeyPair, which reads a key from base64 PKCS#8 text and forwards signing to the key it
 * holds. Reading tries Ed25519 first and then P-256, and each failed attempt leaves one error
 * record. So a P-256 text logs Ed25519's refusal, and text neither reader accepts logs both
 * attempts in that order.
 */
#include "signing/src/key_pair.h"

#include <gtest/gtest.h>

#include "codecs/src/base64.h"
#include "signing/tests/log_capture.h"

namespace qel::signing {
namespace {

TEST(KeyPairTest, ReadsAP256Text) {
  auto exported = P256::new_key_pair_exportable();
  ASSERT_TRUE(exported.has_value());
  LogCapture log;
  auto key = KeyPair::from_str(encode_base64(exported->first));
  ASSERT_TRUE(key.has_value());
  EXPECT_TRUE(key->is_p256());
  EXPECT_EQ(key->algorithm(), Signature::P256_SHA256_ASN1);
  EXPECT_EQ(key->public_key(), exported->second.public_key());
  EXPECT_EQ(key->public_key().size(), 65u);
  EXPECT_EQ(key->public_key()[0], '\x04');
  // Ed25519 is tried first and leaves its record.
  ASSERT_EQ(log.errors().size(), 1u);
  EXPECT_EQ(log.errors()[0], "Ed25519::from_pkcs8: UnknownAlgorithm");
}

TEST(KeyPairTest, TextOfAPrehashKeyReadsAsPlainEd25519) {
  auto ph = Ed25519::new_key_pair_ph(std::nullopt);
  ASSERT_TRUE(ph.has_value());
  // The text does not keep the pre-hash choice: the key read back reports plain ED25519, though
  // its public key matches.
  auto key = KeyPair::from_str(encode_base64(ph->to_pkcs8_der()));
  ASSERT_TRUE(key.has_value());
  EXPECT_FALSE(key->is_p256());
  EXPECT_EQ(key->algorithm(), Signature::ED25519);
  EXPECT_EQ(key->public_key(), ph->public_key());
}

TEST(KeyPairTest, UnusableTextLogsBothAttempts) {
  struct Case {
    std::string_view name, text;
    std::vector<std::string> records;
  };
  const Case cases[] = {
      {"not base64", "not base64!",
       {"Ed25519::from_pkcs8: Der(\"expected tag 0x30 at offset 0, found the end\")",
        "P256::from_pkcs8: OpenSsl(\"error:068000E0:asn1 encoding routines::too small\")"}},
      {"base64 of text", "aGVsbG8=",
       {"Ed25519::from_pkcs8: Der(\"expected tag 0x30 at offset 0, found 0x68\")",
        "P256::from_pkcs8: OpenSsl(\"error:0680009B:asn1 encoding routines::too long\")"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LogCapture log;
    auto key = KeyPair::from_str(c.text);
    ASSERT_FALSE(key.has_value());
    EXPECT_EQ(key.error(), SigningError::internal());
    EXPECT_EQ(log.errors(), c.records);
  }
}

TEST(KeyPairTest, ForwardsToTheKeyItHolds) {
  auto ed25519 = Ed25519::new_key_pair_ph(std::nullopt);
  ASSERT_TRUE(ed25519.has_value());
  // Wrapping a pre-hash key keeps its algorithm; the refused raw sign returns the same error and
  // the prepared signature returns the same bytes as the wrapped key.
  KeyPair key(*ed25519);
  EXPECT_EQ(key.algorithm(), Signature::ED25519_PH_SHA_512);
  EXPECT_EQ(key.sign("payload").error(), ed25519->sign("payload").error());
  auto prepared = PreparedTransaction::new_("payload", Signature::ED25519_PH_SHA_512);
  ASSERT_TRUE(prepared.has_value());
  EXPECT_EQ(key.sign_prepared_transaction(*prepared), ed25519->sign_prepared_transaction(*prepared));
}

}  // namespace
}  // namespace qel::signing
