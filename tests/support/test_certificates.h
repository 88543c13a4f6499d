#pragma once

// Throw-away TLS material for tests, made at run time and never stored: a CA and a server
// certificate it signed, for "localhost" and 127.0.0.1.

#include <string>

namespace qel::testing {

struct TestCertificates {
  std::string ca_pem;           // the CA certificate a client is told to trust
  std::string server_cert_pem;  // the server certificate, signed by the CA
  std::string server_key_pem;   // the server's private key (PKCS#8)
};

// New P-256 keys and certificates valid from now for a day; aborts the test program when
// OpenSSL fails (nothing a test could go on without).
TestCertificates make_test_certificates();

}  // namespace qel::testing
