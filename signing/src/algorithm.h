#pragma once

#include <string>

#include "sdk/transaction/transaction.pb.h"

namespace qel::signing {

// The signature scheme of a key and of every signature record: `Signature::P256_SHA256_ASN1`,
// `Signature::ED25519` or `Signature::ED25519_PH_SHA_512`.
using Algorithm = sdk::transaction::Signature_Algorithm;
using sdk::transaction::Signature;

// The scheme's name as the schema spells it ("ED25519"); its number for unknown values.
std::string algorithm_name(Algorithm algorithm);

}  // namespace qel::signing
