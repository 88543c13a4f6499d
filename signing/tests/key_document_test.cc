/*
 * Tests reading and writing PKCS#8 private-key documents for Ed25519 and P-256. Ed25519 documents
 * are assembled from DER pieces by DocumentParts, so each malformed case alters one field of an
 * otherwise valid document. P-256 documents come from the library's own export or from OpenSSL
 * through openssl_pkcs8. Every refusal is checked on both sides: the caller gets only
 * SigningError::internal(), while the single error record under the library's target, collected by
 * LogCapture, names the cause.
 */
#include <memory>

#include <openssl/evp.h>
#include <openssl/x509.h>

#include <gtest/gtest.h>

#include "signing/src/der.h"
#include "signing/src/ed25519.h"
#include "signing/src/p256.h"
#include "signing/tests/log_capture.h"
#include "tests/support/hex_bytes.h"

namespace qel::signing {
namespace {

using qel::test_support::from_hex;
using qel::test_support::to_hex;

// RFC 8410 section 10.3: an Ed25519 secret and its public key.
constexpr std::string_view k_secret =
    "d4ee72dbf913584ad5b6d8f1f769f8ad3afe7c28cbf1d4fbe097a88f44755842";
constexpr std::string_view k_public =
    "19bf44096984cdfe8541bac167dc3b96c85086aa30b6b6cb0c5c38ad703166e1";
// The algorithm identifier bytes used in every DocumentParts document; the Ed448 case changes only
// the last byte.
constexpr std::string_view k_oid = "\x2b\x65\x70";

// An Ed25519 document from its parts, so each case changes exactly one of them.
struct DocumentParts {
  // A one-byte DER integer, zero by default; the cases set it to 1 together with a public key.
  std::string version = std::string(1, '\0');
  std::string algorithm = der::encode(der::k_oid, k_oid);
  std::string secret = from_hex(k_secret);
  // When set, encode appends it under context tag 0x81, preceded by a zero byte that serves as the
  // bit string's unused-bits count.
  std::optional<std::string> public_key;

  std::string encode() const {
    std::string body = der::encode(der::k_integer, version) +
                       der::encode(der::k_sequence, algorithm) +
                       der::encode(der::k_octet_string, der::encode(der::k_octet_string, secret));
    if (public_key) body += der::encode(0x81, std::string(1, '\0') + *public_key);
    return der::encode(der::k_sequence, body);
  }
};

TEST(Ed25519DocumentTest, ReadsVersionOneAndTwo) {
  DocumentParts v1;
  // Pins the exact layout: the default version-one document is a fixed 16-byte header followed by
  // the secret, 48 bytes in all.
  EXPECT_EQ(to_hex(v1.encode()), std::string("302e020100300506032b657004220420") + std::string(k_secret));
  DocumentParts v2;
  v2.version = "\x01";
  v2.public_key = from_hex(k_public);
  for (const auto& document : {v1.encode(), v2.encode()}) {
    auto key = Ed25519::from_pkcs8(document);
    ASSERT_TRUE(key.has_value());
    EXPECT_EQ(to_hex(key->public_key()), k_public);
    EXPECT_EQ(key->algorithm(), Signature::ED25519);
    // Both readers accept the same document; from_pkcs8_ph differs only in the algorithm the
    // resulting key reports.
    EXPECT_EQ(Ed25519::from_pkcs8_ph(document)->algorithm(), Signature::ED25519_PH_SHA_512);
  }
}

TEST(Ed25519DocumentTest, WritesVersionTwoWithThePublicKeyAndReadsItBack) {
  std::string secret = from_hex(k_secret);
  Ed25519Secret bytes{};
  std::copy(secret.begin(), secret.end(), bytes.begin());
  auto key = Ed25519::from_secret(bytes, Signature::ED25519);
  // The written document is version two: the same layout with a different length and version byte,
  // and the public key appended under 0x81 after its zero byte.
  EXPECT_EQ(to_hex(key.to_pkcs8_der()), std::string("3051020101300506032b657004220420") +
                                            std::string(k_secret) + "812100" +
                                            std::string(k_public));

  auto exported = Ed25519::new_key_pair_exportable();
  ASSERT_TRUE(exported.has_value());
  auto& [document, generated] = *exported;
  // Reading the export back gives a key that signs identically; Ed25519 signatures are
  // deterministic, so equal signatures here mean the same secret.
  EXPECT_EQ(document, generated.to_pkcs8_der());
  auto read = Ed25519::from_pkcs8(document);
  ASSERT_TRUE(read.has_value());
  EXPECT_EQ(read->public_key(), generated.public_key());
  EXPECT_EQ(read->sign("payload"), generated.sign("payload"));
}

TEST(Ed25519DocumentTest, RefusesMalformedDocuments) {
  struct Case {
    std::string_view name;
    std::string document;
    std::string_view record;
  };
  // Starts from a valid document, applies one change and re-encodes it.
  auto with = [](auto change) {
    DocumentParts parts;
    change(parts);
    return parts.encode();
  };
  std::string valid = DocumentParts().encode();
  std::string other_public = from_hex(k_public);
  // Flipping the low bit of the first byte gives a public key of the right length that differs
  // from k_public.
  other_public[0] ^= 1;
  // The version-one document is 48 bytes, so the extra byte sits at offset 48. Versions are logged
  // as the stored integer, so "version 3" appears as Version(2). A public key is accepted only
  // together with version two.
  const Case cases[] = {
      {"empty", "", "Der(\"expected tag 0x30 at offset 0, found the end\")"},
      {"truncated", valid.substr(0, valid.size() - 1),
       "Der(\"element at offset 0 runs past the end\")"},
      {"trailing byte", valid + '\0', "Der(\"trailing data at offset 48\")"},
      {"Ed448 identifier", with([](auto& p) { p.algorithm = der::encode(der::k_oid, "\x2b\x65\x71"); }),
       "UnknownAlgorithm"},
      {"parameters present",
       with([](auto& p) { p.algorithm += der::encode(0x05, ""); }), "UnknownAlgorithm"},
      {"version 3", with([](auto& p) { p.version = "\x02"; }), "Version(2)"},
      {"version 1 with public key", with([](auto& p) { p.public_key = from_hex(k_public); }),
       "Version(0)"},
      {"version 2 without public key", with([](auto& p) { p.version = "\x01"; }), "Version(1)"},
      {"short secret", with([](auto& p) { p.secret.pop_back(); }), "KeyLength(31)"},
      {"public key of another secret",
       with([&](auto& p) {
         p.version = "\x01";
         p.public_key = other_public;
       }),
       "KeyRejected(\"public key does not match the private key\")"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets a fresh capture, so the comparison sees exactly one record.
    LogCapture log;
    auto key = Ed25519::from_pkcs8(c.document);
    ASSERT_FALSE(key.has_value());
    EXPECT_EQ(key.error(), SigningError::internal());
    EXPECT_EQ(log.errors(), std::vector<std::string>{"Ed25519::from_pkcs8: " + std::string(c.record)});
  }
}

TEST(P256DocumentTest, RoundTripsAndKeepsTheKey) {
  auto exported = P256::new_key_pair_exportable();
  ASSERT_TRUE(exported.has_value());
  auto& [document, generated] = *exported;
  auto read = P256::from_pkcs8(document);
  ASSERT_TRUE(read.has_value());
  EXPECT_EQ(read->public_key(), generated.public_key());
  EXPECT_EQ(read->sign("payload"), generated.sign("payload"));
  EXPECT_EQ(read->to_pkcs8_der(), document);
}

TEST(P256DocumentTest, RefusesADocumentWhosePointBelongsToAnotherKey) {
  auto key = P256::new_key_pair_exportable();
  auto other = P256::new_key_pair(std::nullopt);
  ASSERT_TRUE(key && other);
  // The document ends with the recorded point's X and Y.
  std::string document = key->first;
  // Replaces the recorded X and Y with another key's coordinates; substr(1) drops that key's
  // leading format byte, so the document keeps its length.
  document.replace(document.size() - 64, 64, other->public_key().substr(1));
  LogCapture log;
  EXPECT_EQ(P256::from_pkcs8(document).error(), SigningError::internal());
  EXPECT_EQ(log.errors(),
            std::vector<std::string>{
                "P256::from_pkcs8: KeyRejected(\"public key does not match the private key\")"});
}

// Generates a new OpenSSL key of the given type, with an optional parameter such as a curve name,
// and returns its PKCS#8 DER. The buffer that i2d allocates is copied and then released with
// OPENSSL_free.
std::string openssl_pkcs8(const char* type, const char* parameter) {
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> pkey(
      parameter ? EVP_PKEY_Q_keygen(nullptr, nullptr, type, parameter)
                : EVP_PKEY_Q_keygen(nullptr, nullptr, type),
      EVP_PKEY_free);
  std::unique_ptr<PKCS8_PRIV_KEY_INFO, decltype(&PKCS8_PRIV_KEY_INFO_free)> p8(
      EVP_PKEY2PKCS8(pkey.get()), PKCS8_PRIV_KEY_INFO_free);
  unsigned char* der = nullptr;
  int len = i2d_PKCS8_PRIV_KEY_INFO(p8.get(), &der);
  std::string document(reinterpret_cast<char*>(der), static_cast<std::size_t>(len));
  OPENSSL_free(der);
  return document;
}

TEST(P256DocumentTest, RefusesOtherKeyKinds) {
  struct Case {
    std::string_view name;
    std::string document;
    std::string_view record;
  };
  const Case cases[] = {
      {"P-384", openssl_pkcs8("EC", "P-384"), "UnknownCurve"},
      {"Ed25519 without public key", DocumentParts().encode(), "UnknownAlgorithm"},
      {"trailing byte", openssl_pkcs8("EC", "P-256") + '\0', "Der(\"trailing data\")"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LogCapture log;
    EXPECT_EQ(P256::from_pkcs8(c.document).error(), SigningError::internal());
    EXPECT_EQ(log.errors(), std::vector<std::string>{"P256::from_pkcs8: " + std::string(c.record)});
  }
}

TEST(P256DocumentTest, ReadsDocumentsThatOpenSslWrites) {
  auto key = P256::from_pkcs8(openssl_pkcs8("EC", "P-256"));
  ASSERT_TRUE(key.has_value());
  // 65 bytes led by 0x04 is the uncompressed point form: the format byte, then 32 bytes each of X
  // and Y.
  EXPECT_EQ(key->public_key().size(), 65u);
  EXPECT_EQ(key->public_key()[0], '\x04');
}

}  // namespace
}  // namespace qel::signing
