/*
 * Checks building Vault client settings and the client itself. build_vault_client_settings takes
 * an address, token and optional namespace and reads TLS options from VAULT_SKIP_VERIFY and
 * VAULT_CACERT. It refuses input that would send a request elsewhere or add header lines.
 * VaultClient::create then reads the CA file. The accepted forms of decode_vault_signature and
 * VaultError::debug_string are checked too.
 */
#include "signing/src/vault_client.h"

#include <gtest/gtest.h>

#include "signing/src/vault_transit.h"
#include "tests/support/hex_bytes.h"
#include "tests/support/scoped_env.h"

namespace qel::signing {
namespace {

using qel::test_support::to_hex;
using qel::test_support::ScopedEnv;

TEST(VaultClientSettingsTest, ReadsAddressTokenNamespaceAndTlsVariables) {
  ScopedEnv skip("VAULT_SKIP_VERIFY", "true");
  ScopedEnv ca("VAULT_CACERT", "/etc/vault/ca.pem");
  auto settings = build_vault_client_settings("https://vault.example:8200/", "token", "team");
  ASSERT_TRUE(settings.has_value());
  // The trailing slash is dropped from the address.
  EXPECT_EQ(settings->address, "https://vault.example:8200");
  EXPECT_EQ(settings->token, "token");
  EXPECT_EQ(settings->namespace_, "team");
  EXPECT_TRUE(settings->skip_verify);
  EXPECT_EQ(settings->ca_cert, "/etc/vault/ca.pem");
}

TEST(VaultClientSettingsTest, RefusesWhatWouldMisdirectACall) {
  struct Case {
    std::string_view name, address, token;
    std::string_view debug;
  };
  // An address with no scheme, a scheme that is neither http nor https, and a token with CR LF,
  // which would start a new header line, are each refused as a Settings error.
  const Case k_cases[] = {
      {"no URL", "vault", "token", "Settings(\"invalid Vault address \\\"vault\\\"\")"},
      {"other scheme", "ftp://vault:21", "token",
       "Settings(\"invalid Vault address \\\"ftp://vault:21\\\"\")"},
      {"header in token", "http://vault:8200", "token\r\nX-Other: 1",
       "Settings(\"the Vault token holds a control character\")"},
  };
  for (const auto& c : k_cases) {
    SCOPED_TRACE(c.name);
    auto settings =
        build_vault_client_settings(std::string(c.address), std::string(c.token), std::nullopt);
    ASSERT_FALSE(settings.has_value());
    EXPECT_EQ(settings.error().debug_string(), c.debug);
  }
  // A value that is neither true nor false is an error; it is not read as false.
  ScopedEnv skip("VAULT_SKIP_VERIFY", "maybe");
  EXPECT_EQ(build_vault_client_settings("http://vault:8200", "t", std::nullopt).error()
                .debug_string(),
            "Settings(\"could not parse VAULT_SKIP_VERIFY\")");
}

TEST(VaultClientTest, RefusesUnreadableCertificateFiles) {
  // The settings accept a path that does not exist, and the failure appears only when create reads
  // the file.
  ScopedEnv ca("VAULT_CACERT", "/nonexistent/ca.pem");
  auto settings = build_vault_client_settings("https://vault:8200", "token", std::nullopt);
  ASSERT_TRUE(settings.has_value());
  EXPECT_EQ(VaultClient::create(*settings).error().debug_string(),
            "Client(\"cannot read the file \\\"/nonexistent/ca.pem\\\"\")");
}

TEST(VaultSignatureTest, AcceptsEveryKeyVersionPrefix) {
  struct Case {
    std::string_view text;
    std::optional<std::string_view> hex;
  };
  // The accepted form is "vault:v", one or more digits, a colon, then complete base64. An empty
  // base64 part gives empty bytes. A missing or non-numeric version, a missing colon, an
  // incomplete group, stray bytes or an upper-case prefix are all refused.
  const Case k_cases[] = {
      {"vault:v1:AQID", "010203"},
      {"vault:v12:AQID", "010203"},
      {"vault:v1:", ""},
      {"vault:v:AQID", std::nullopt},
      {"vault:vx:AQID", std::nullopt},
      {"vault:v1AQID", std::nullopt},
      {"vault:v1:AQI", std::nullopt},
      {"vault:v1:***", std::nullopt},
      {"vault:v1:aGVsbG8\x80", std::nullopt},  // libsodium once read this as "hello"
      {"vault:", std::nullopt},
      {"VAULT:v1:AQID", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : k_cases) {
    SCOPED_TRACE(c.text);
    auto bytes = decode_vault_signature(c.text);
    ASSERT_EQ(bytes.has_value(), c.hex.has_value());
    if (bytes) {
      EXPECT_EQ(to_hex(*bytes), *c.hex);
    }
  }
}

TEST(VaultErrorTest, DiagnosticForms) {
  VaultError api;
  api.kind = VaultError::Kind::Api;
  api.status = 403;
  api.errors = {"permission denied", "2 errors"};
  EXPECT_EQ(api.debug_string(), "Api { status: 403, errors: [\"permission denied\", \"2 errors\"] }");
  VaultError empty;
  empty.kind = VaultError::Kind::Api;
  empty.status = 404;
  // With no errors, the list prints as [].
  EXPECT_EQ(empty.debug_string(), "Api { status: 404, errors: [] }");
  VaultError response;
  response.kind = VaultError::Kind::Response;
  response.status = 200;
  response.message = "the answer is not JSON";
  EXPECT_EQ(response.debug_string(), "Response { status: 200, message: \"the answer is not JSON\" }");
}

}  // namespace
}  // namespace qel::signing
