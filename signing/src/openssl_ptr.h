#pragma once

#include <memory>

#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

// Owning handles for the OpenSSL objects that several files hold.
namespace qel::signing {

// Frees a number after wiping it: the numbers here mostly hold secrets.
struct BnFree {
  void operator()(BIGNUM* bn) const { BN_clear_free(bn); }
};
// Frees a key.
struct PkeyFree {
  void operator()(EVP_PKEY* pkey) const { EVP_PKEY_free(pkey); }
};

// Frees a certificate.
struct X509Free {
  void operator()(X509* cert) const { X509_free(cert); }
};

// An owned number, wiped when released.
using Bn = std::unique_ptr<BIGNUM, BnFree>;
// An owned key.
using Pkey = std::unique_ptr<EVP_PKEY, PkeyFree>;
// An owned certificate.
using X509Ptr = std::unique_ptr<X509, X509Free>;

}  // namespace qel::signing
