#pragma once

#include <string_view>

#include "signing/src/algorithm.h"

namespace qel {

// Whether a digest signature has the shape its scheme gives it: a DER ECDSA-Sig-Value with two
// scalars in 1..n-1 for P-256, exactly 64 bytes for pre-hashed Ed25519. Plain Ed25519
// signatures are not examined (always true).
bool has_signature_shape(signing::Algorithm algorithm, std::string_view signature);

}  // namespace qel
