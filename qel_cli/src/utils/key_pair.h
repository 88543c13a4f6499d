#pragma once

// Making new signing key pairs for the ledger's signature schemes, on the signing layer's key
// types: kept in a key file (a PKCS#8 document in DER, nothing else), or handed back whole.

#include <cstdint>
#include <string>
#include <string_view>

#include "qel_cli/src/cli_error.h"

namespace qel::utils {

// The scheme of a new key. A pre-hashed Ed25519 key writes the same document as a plain one:
// pre-hashing is how the key signs, not what the file holds.
enum class KeyAlgorithm : std::uint8_t { P256, Ed25519, Ed25519Ph };

// Writes a new random key to a new file at `path` (readable by its owner only), notes "created
// key pair file: {path}" on standard error with the path quoted and escaped, and yields the
// public key: 65 bytes (the uncompressed point) for P-256, 32 for Ed25519. Anything already at
// the path (a key that could not be made again, a link, a device) is refused before a key is
// made, with "file exists: {path}" quoted the same way; another failure is the signing layer's
// ("io error: ..."). Nothing is printed on failure.
cli::CliResult<std::string> create_key_pair(std::string_view path, KeyAlgorithm algorithm);

// A new random key in memory only: its PKCS#8 DER document (Ed25519 for both Ed25519 cases).
cli::CliResult<std::string> create_exportable_key_pair(KeyAlgorithm algorithm);

}  // namespace qel::utils
