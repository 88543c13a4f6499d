// The HTTPS connector: the platform's roots and the certificates of an extra CA file, over
// https only.

#include "qel_cli/src/context/https_trust.h"

#include <gtest/gtest.h>

#include <string>

#include "curl_support/src/curl_library.h"
#include "qel_cli/src/context/tls_roots.h"
#include "run_dir.h"
#include "tests/support/http_test_server.h"
#include "tests/support/test_certificates.h"

namespace qel::cli {
namespace {

// A CA file adds its certificates to the platform roots rather than replacing them.
TEST(HttpsTrustTest, CertificatesOfTheCaFileJoinThePlatformRoots) {
  RunDir dir;
  const auto certificates = test_support::make_test_certificates();
  // A private key beside the certificate is skipped, never passed on.
  const std::string ca = dir.write("ca.pem", certificates.server_key_pem + certificates.ca_pem);
  // The platform roots are loaded first, and the CA file's certificates are appended after them.
  auto trust = build_https_connector(ca);
  ASSERT_TRUE(trust) << trust.error().to_string();
  EXPECT_TRUE(trust->pem_roots.ends_with(certificates.ca_pem));
  // Private key blocks found in the CA file are dropped from the roots.
  EXPECT_EQ(trust->pem_roots.find("PRIVATE KEY"), std::string::npos);
  auto platform = pem_certificates(*read_platform_roots());
  ASSERT_TRUE(platform);
  // The platform roots plus the one CA certificate: any other block in the file adds nothing.
  EXPECT_EQ(pem_certificates(trust->pem_roots)->count, platform->count + 1);
}

TEST(HttpsTrustTest, Failures) {
  RunDir dir;
  // A missing CA file reports only the operating system's error text.
  EXPECT_EQ(build_https_connector(std::string("nope.pem")).error().to_string(),
            "No such file or directory (os error 2)");
  const std::string bad =
      dir.write("bad.pem", "-----BEGIN CERTIFICATE-----\n!!!!\n-----END CERTIFICATE-----\n");
  // A PEM block whose body is not valid base64 fails with the file name and the TLS library's
  // error.
  EXPECT_EQ(build_https_connector(bad).error().to_string(),
            "invalid certificate in CA cert file " + bad +
                ": error:04800064:PEM routines::bad base64 decode");
  // A file with no PEM block at all is refused as having no certificate.
  const std::string hello = dir.write("hello.pem", "hello");
  EXPECT_EQ(build_https_connector(hello).error().to_string(),
            "no certificate in CA cert file " + hello);
}

TEST(HttpsTrustTest, WithoutPlatformRoots) {
  RunDir dir;
  // SSL_CERT_FILE points at a file that does not exist, so the platform roots cannot be read.
  test_support::ScopedEnv roots("SSL_CERT_FILE", (dir.path() / "none.pem").c_str());
  EXPECT_EQ(build_https_connector(std::nullopt).error().to_string(),
            "No such file or directory (os error 2)");
  const std::string ca = dir.write("ca.pem", test_support::make_test_certificates().ca_pem);
  // With a CA file, the same platform failure is wrapped and bracketed.
  EXPECT_EQ(build_https_connector(ca).error().to_string(),
            "could not load platform certs: [No such file or directory (os error 2)]");
}

// One GET through the connector.
CURLcode fetch(const HttpsTrust& trust, const std::string& url) {
  const CurlLibrary& curl = **curl_library();
  CURL* handle = curl.easy_init();
  // The trust settings are applied to the handle before the URL and the transfer are set.
  trust.apply_to(handle);
  curl.easy_setopt(handle, CURLOPT_URL, url.c_str());
  // The body is discarded, but the callback returns size times count, the full amount. libcurl
  // treats any other return value as a write error. The unary + turns the captureless lambda into
  // a plain function pointer.
  curl.easy_setopt(handle, CURLOPT_WRITEFUNCTION,
                  +[](char*, std::size_t size, std::size_t count, void*) { return size * count; });
  const CURLcode code = curl.easy_perform(handle);
  // The handle is cleaned up before the code is returned, whatever the outcome.
  curl.easy_cleanup(handle);
  return code;
}

// The server's certificate is signed by the test CA, so only the connector given that CA can
// verify it.
TEST(HttpsTrustTest, ConnectsOverHttpsOnlyTrustingItsRoots) {
  RunDir dir;
  const auto certificates = test_support::make_test_certificates();
  const auto ok = [](const test_support::HttpRequest&) { return test_support::HttpReply{.body = "{}"}; };
  test_support::HttpTestServer https(
      ok, {.tls = test_support::TlsIdentity{certificates.server_cert_pem, certificates.server_key_pem}});
  test_support::HttpTestServer plain(ok);
  const std::string ca = dir.write("ca.pem", certificates.ca_pem);
  auto with_ca = build_https_connector(ca);
  auto without_ca = build_https_connector(std::nullopt);
  ASSERT_TRUE(with_ca && without_ca);
  EXPECT_EQ(fetch(*with_ca, https.address() + "/oauth/token"), CURLE_OK);
  // Without the CA, the platform roots do not cover the test CA, so verification of the peer
  // fails.
  EXPECT_EQ(fetch(*without_ca, https.address() + "/oauth/token"), CURLE_PEER_FAILED_VERIFICATION);
  // The same connector that reached the https server refuses plain http as an unsupported
  // protocol.
  EXPECT_EQ(fetch(*with_ca, plain.address() + "/oauth/token"), CURLE_UNSUPPORTED_PROTOCOL);
}

}  // namespace
}  // namespace qel::cli
