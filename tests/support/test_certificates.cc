/*
 * Builds a self-signed P-256 authority and a server certificate it signs, then returns all three
 * as PEM text. Every OpenSSL step goes through require, so any failure aborts at once instead of
 * yielding partial material. The authority is built and signed first, because the server's
 * authority key identifier is taken from it.
 */
#include "tests/support/test_certificates.h"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdlib>
#include <memory>

namespace qel::test_support {
namespace {

using PkeyPtr = std::unique_ptr<EVP_PKEY, decltype(&::EVP_PKEY_free)>;
using Certificate = std::unique_ptr<X509, decltype(&::X509_free)>;

// Test set-up cannot go on without its certificates.
void require(bool ok) {
  // Aborts instead of returning an error, so callers never see a half-built certificate.
  if (!ok) std::abort();
}

PkeyPtr new_key() {
  PkeyPtr key(::EVP_EC_gen("P-256"), &::EVP_PKEY_free);
  require(key != nullptr);
  return key;
}

void add_extension(X509* certificate, X509* issuer, int nid, const std::string& value) {
  X509V3_CTX context;
  X509V3_set_ctx_nodb(&context);
  // Setting issuer and subject lets "hash" and "keyid" values be computed from the right
  // certificates; for the authority both are itself.
  X509V3_set_ctx(&context, issuer, certificate, nullptr, nullptr, 0);
  X509_EXTENSION* extension = ::X509V3_EXT_conf_nid(nullptr, &context, nid, value.c_str());
  require(extension != nullptr);
  require(::X509_add_ext(certificate, extension, -1) == 1);
  ::X509_EXTENSION_free(extension);
}

Certificate new_certificate(long serial, const std::string& common_name, EVP_PKEY* key) {
  Certificate certificate(::X509_new(), &::X509_free);
  require(certificate != nullptr);
  // Version value 2 means X.509 v3, which certificate extensions require.
  require(::X509_set_version(certificate.get(), 2) == 1);
  require(::ASN1_INTEGER_set(::X509_get_serialNumber(certificate.get()), serial) == 1);
  // The certificate is valid from one hour before now until 24 hours after.
  require(::X509_gmtime_adj(::X509_getm_notBefore(certificate.get()), -3600) != nullptr);
  require(::X509_gmtime_adj(::X509_getm_notAfter(certificate.get()), 24 * 3600) != nullptr);
  require(::X509_set_pubkey(certificate.get(), key) == 1);
  X509_NAME* name = ::X509_get_subject_name(certificate.get());
  // Length -1 makes OpenSSL measure the NUL-terminated name; location -1 appends the entry.
  require(::X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                                       reinterpret_cast<const unsigned char*>(common_name.c_str()),
                                       -1, -1, 0) == 1);
  return certificate;
}

bool is_ip_address(const std::string& host) {
  return host.find_first_not_of("0123456789.") == std::string::npos ||
         host.find(':') != std::string::npos;
}

template <class Write>
std::string to_pem(Write write) {
  std::unique_ptr<BIO, decltype(&::BIO_free)> out(::BIO_new(::BIO_s_mem()), &::BIO_free);
  require(out != nullptr && write(out.get()) == 1);
  char* data = nullptr;
  // The memory BIO's data is not NUL-terminated, so the string is built from the returned size.
  const long size = ::BIO_get_mem_data(out.get(), &data);
  return std::string(data, static_cast<std::size_t>(size));
}

}  // namespace

TestCertificates make_test_certificates(const std::vector<std::string>& hosts) {
  PkeyPtr ca_key = new_key();
  Certificate ca = new_certificate(1, "qel test authority", ca_key.get());
  require(::X509_set_issuer_name(ca.get(), ::X509_get_subject_name(ca.get())) == 1);
  add_extension(ca.get(), ca.get(), NID_basic_constraints, "critical,CA:TRUE");
  add_extension(ca.get(), ca.get(), NID_key_usage, "critical,keyCertSign,cRLSign");
  add_extension(ca.get(), ca.get(), NID_subject_key_identifier, "hash");
  require(::X509_sign(ca.get(), ca_key.get(), ::EVP_sha256()) > 0);

  PkeyPtr server_key = new_key();
  Certificate server =
      new_certificate(2, hosts.empty() ? "localhost" : hosts.front(), server_key.get());
  require(::X509_set_issuer_name(server.get(), ::X509_get_subject_name(ca.get())) == 1);
  std::string names;
  for (const std::string& host : hosts) {
    if (!names.empty()) names += ",";
    names += (is_ip_address(host) ? "IP:" : "DNS:") + host;
  }
  add_extension(server.get(), ca.get(), NID_basic_constraints, "critical,CA:FALSE");
  add_extension(server.get(), ca.get(), NID_key_usage, "critical,digitalSignature");
  add_extension(server.get(), ca.get(), NID_ext_key_usage, "serverAuth");
  // "keyid" copies the authority's subject key identifier, which must already have been added.
  add_extension(server.get(), ca.get(), NID_authority_key_identifier, "keyid");
  // With no hosts the certificate has no subject alternative names at all.
  if (!names.empty()) add_extension(server.get(), ca.get(), NID_subject_alt_name, names);
  require(::X509_sign(server.get(), ca_key.get(), ::EVP_sha256()) > 0);

  TestCertificates out;
  out.ca_pem = to_pem([&](BIO* bio) { return ::PEM_write_bio_X509(bio, ca.get()); });
  out.server_cert_pem = to_pem([&](BIO* bio) { return ::PEM_write_bio_X509(bio, server.get()); });
  out.server_key_pem = to_pem([&](BIO* bio) {
    // Null cipher and password write the key unencrypted.
    return ::PEM_write_bio_PrivateKey(bio, server_key.get(), nullptr, nullptr, 0, nullptr, nullptr);
  });
  return out;
}

}  // namespace qel::test_support
