/*
 * Checks extract_public_key, which takes the data object of a transit key read and returns the raw
 * public key of its newest version. ed25519 keys arrive as base64, and ecdsa-p256 keys as PEM.
 * Versions are the names in the "keys" object, ranked by numeric value. Every failure returns an
 * internal error and logs one error record naming the failing step.
 */
#include "signing/src/vault_public_key.h"

#include <gtest/gtest.h>

#include "codecs/src/base64.h"
#include "signing/src/p256.h"
#include "signing/tests/log_capture.h"
#include "tests/support/hex_bytes.h"

namespace qel::signing {
namespace {

using nlohmann::json;
using qel::test_support::from_hex;

// One version record carrying the given public_key text.
json entry(std::string_view public_key) { return {{"public_key", public_key}, {"name", "ed25519"}}; }

// 32 identical bytes, so a result shows which version was picked by its fill character.
std::string key_of(char fill) { return encode_base64(std::string(32, fill)); }

TEST(ExtractPublicKeyTest, TakesTheNewestEd25519Version) {
  struct Case {
    std::string_view name;
    json keys;
    char expected_fill;
  };
  const Case cases[] = {
      {"one version", {{"1", entry(key_of('a'))}}, 'a'},
      {"ten beats two", {{"1", entry(key_of('a'))}, {"10", entry(key_of('c'))},
                         {"2", entry(key_of('b'))}}, 'c'},
      {"a non-number ranks as zero", {{"x", entry(key_of('x'))}, {"1", entry(key_of('a'))}}, 'a'},
      {"only non-numbers", {{"x", entry(key_of('x'))}}, 'x'},
      {"a leading plus counts", {{"+3", entry(key_of('p'))}, {"2", entry(key_of('b'))}}, 'p'},
      // "+1" and "01" both read as 1; the later in the map's order ("01") wins.
      {"equal numbers", {{"+1", entry(key_of('p'))}, {"01", entry(key_of('z'))}}, 'z'},
      {"trailing newline", {{"1", entry(key_of('n') + "\n")}}, 'n'},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto key = extract_public_key({{"type", "ed25519"}, {"keys", c.keys}});
    ASSERT_TRUE(key.has_value());
    EXPECT_EQ(*key, std::string(32, c.expected_fill));
  }
}

TEST(ExtractPublicKeyTest, ReadsAP256PemKey) {
  // A fixed secret gives a known point, so the expected key is fixed in advance.
  auto p256 = P256::from_secret(ecdsa_p256::Secret{1}).value();
  // SubjectPublicKeyInfo of that point, as PEM.
  std::string spki = from_hex("3059301306072a8648ce3d020106082a8648ce3d030107034200");
  spki += p256.public_key();
  // The base64 body is split into a 64-character line and the rest, the way PEM wraps lines.
  std::string pem = "-----BEGIN PUBLIC KEY-----\n" + encode_base64(spki).substr(0, 64) + "\n" +
                    encode_base64(spki).substr(64) + "\n-----END PUBLIC KEY-----\n";
  auto key = extract_public_key(
      {{"type", "ecdsa-p256"}, {"keys", {{"1", {{"public_key", pem}, {"name", "P-256"}}}}}});
  ASSERT_TRUE(key.has_value());
  // The PEM form comes back as the same bytes that public_key() returns.
  EXPECT_EQ(*key, p256.public_key());
}

TEST(ExtractPublicKeyTest, RefusesOtherForms) {
  struct Case {
    std::string_view name;
    json data;
    std::string_view record;
  };
  // A number in place of a version record, or no keys at all, is an unexpected data type, while an
  // empty keys object counts as missing keys. Types other than ed25519 and ecdsa-p256 are
  // unsupported. Decode failures log the decoder's own error text.
  const Case cases[] = {
      {"symmetric key", {{"type", "aes256-gcm96"}, {"keys", {{"1", 1704067200}}}},
       "extract_public_key: \"unexpected key data type\""},
      {"no keys", {{"type", "ed25519"}}, "extract_public_key: \"unexpected key data type\""},
      {"empty keys", {{"type", "ed25519"}, {"keys", json::object()}},
       "extract_public_key: \"missing keys\""},
      {"rsa key", {{"type", "rsa-2048"}, {"keys", {{"1", entry("pem")}}}},
       "extract_public_key: \"unsupported key type\""},
      {"unknown type", {{"type", "quantum"}, {"keys", {{"1", entry("pem")}}}},
       "extract_public_key: \"unsupported key type\""},
      {"bad base64", {{"type", "ed25519"}, {"keys", {{"1", entry("not base64!")}}}},
       "extract_public_key: ed25519 base64: InvalidBase64"},
      {"bad pem", {{"type", "ecdsa-p256"}, {"keys", {{"1", entry("not pem")}}}},
       "extract_public_key: p256 pem parse: OpenSsl(\"error:1E08010C:DECODER routines::unsupported\")"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LogCapture log;
    auto key = extract_public_key(c.data);
    ASSERT_FALSE(key.has_value());
    EXPECT_EQ(key.error(), SigningError::internal());
    // Exactly one error record per failure.
    EXPECT_EQ(log.errors(), std::vector<std::string>{std::string(c.record)});
  }
}

}  // namespace
}  // namespace qel::signing
