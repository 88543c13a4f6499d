#pragma once

#include <memory>

#include <openssl/bn.h>
#include <openssl/evp.h>

// Owning handles for the OpenSSL objects that several files of this library hold.
namespace qel::signing {

// Frees a number after wiping it: the numbers here mostly hold secrets.
struct BnFree {
  void operator()(BIGNUM* bn) const { BN_clear_free(bn); }
};
// Frees a key.
struct PkeyFree {
  void operator()(EVP_PKEY* pkey) const { EVP_PKEY_free(pkey); }
};

// An owned number, wiped when released.
using Bn = std::unique_ptr<BIGNUM, BnFree>;
// An owned key.
using Pkey = std::unique_ptr<EVP_PKEY, PkeyFree>;

}  // namespace qel::signing
