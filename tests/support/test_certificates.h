#pragma once

// Throw-away TLS material for tests: a certificate authority and a server certificate it signs,
// made with OpenSSL when a test asks for them. No key ever lives in the repository.

#include <string>
#include <vector>

namespace qel::test_support {

struct TestCertificates {
  std::string ca_pem;           // the authority's certificate: what a client is told to trust
  std::string server_cert_pem;  // the server's certificate, signed by the authority
  std::string server_key_pem;   // the server's private key
};

// A fresh authority and a server certificate for `hosts` (DNS names, or IP addresses written as
// such), valid from an hour ago for a day. P-256 keys; aborts the test process if OpenSSL fails.
TestCertificates make_test_certificates(const std::vector<std::string>& hosts = {"localhost",
                                                                                 "127.0.0.1"});

}  // namespace qel::test_support
