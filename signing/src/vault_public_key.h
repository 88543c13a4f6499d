#pragma once

#include <string>

#include <nlohmann/json.hpp>

#include "signing/src/signing_error.h"

namespace qel::signing {

// The public key of the newest version in a Transit key read (the answer's `data`): 32 raw bytes
// for an "ed25519" key, the 65-byte uncompressed point for an "ecdsa-p256" key. Any other form
// or type is an internal failure, logged under "extract_public_key".
Result<std::string> extract_public_key(const nlohmann::json& key_data);

}  // namespace qel::signing
