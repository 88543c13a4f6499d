#include "tests/support/test_certificates.h"

#include <cstdlib>
#include <memory>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include "signing/src/openssl_ptr.h"

namespace qel::testing {
namespace {

using Key = signing::Pkey;
using Cert = signing::X509Ptr;

void require(bool ok) {
  if (!ok) std::abort();
}

Key new_key() {
  Key key(EVP_EC_gen("P-256"));
  require(key != nullptr);
  return key;
}

void add_extension(X509* cert, X509* issuer, int nid, const char* value) {
  X509V3_CTX context;
  X509V3_set_ctx(&context, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
  require(extension != nullptr);
  require(X509_add_ext(cert, extension, -1) == 1);
  X509_EXTENSION_free(extension);
}

// A certificate for `subject_key`, named `common_name`, signed by `issuer_key` (as `issuer`, or
// itself when there is none).
Cert new_certificate(EVP_PKEY* subject_key, const char* common_name, X509* issuer,
                     EVP_PKEY* issuer_key, long serial) {
  Cert cert(X509_new());
  require(cert != nullptr);
  require(X509_set_version(cert.get(), 2) == 1);
  ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), serial);
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), -60);
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), 24 * 60 * 60);
  require(X509_set_pubkey(cert.get(), subject_key) == 1);
  X509_NAME* name = X509_get_subject_name(cert.get());
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>(common_name), -1, -1, 0);
  X509* signer = issuer != nullptr ? issuer : cert.get();
  require(X509_set_issuer_name(cert.get(), X509_get_subject_name(signer)) == 1);
  if (issuer == nullptr) {
    add_extension(cert.get(), signer, NID_basic_constraints, "critical,CA:TRUE");
    add_extension(cert.get(), signer, NID_key_usage, "critical,keyCertSign,cRLSign");
  } else {
    add_extension(cert.get(), signer, NID_basic_constraints, "critical,CA:FALSE");
    add_extension(cert.get(), signer, NID_subject_alt_name, "DNS:localhost,IP:127.0.0.1");
    add_extension(cert.get(), signer, NID_ext_key_usage, "serverAuth");
  }
  require(X509_sign(cert.get(), issuer_key, EVP_sha256()) > 0);
  return cert;
}

template <class Write>
std::string to_pem(Write write) {
  BIO* bio = BIO_new(BIO_s_mem());
  require(bio != nullptr);
  require(write(bio) == 1);
  char* data = nullptr;
  const long size = BIO_get_mem_data(bio, &data);
  std::string pem(data, static_cast<std::size_t>(size));
  BIO_free(bio);
  return pem;
}

}  // namespace

TestCertificates make_test_certificates() {
  Key ca_key = new_key();
  Cert ca = new_certificate(ca_key.get(), "qel test CA", nullptr, ca_key.get(), 1);
  Key server_key = new_key();
  Cert server = new_certificate(server_key.get(), "localhost", ca.get(), ca_key.get(), 2);
  TestCertificates out;
  out.ca_pem = to_pem([&](BIO* bio) { return PEM_write_bio_X509(bio, ca.get()); });
  out.server_cert_pem = to_pem([&](BIO* bio) { return PEM_write_bio_X509(bio, server.get()); });
  out.server_key_pem = to_pem([&](BIO* bio) {
    return PEM_write_bio_PrivateKey(bio, server_key.get(), nullptr, nullptr, 0, nullptr, nullptr);
  });
  return out;
}

}  // namespace qel::testing
