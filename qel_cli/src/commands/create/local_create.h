#pragma once

// The two create subcommands that talk to no server.

#include "qel_cli/src/commands/create/create.h"
#include "qel_cli/src/commands/create/create_run.h"

namespace qel::cli {

// A new key pair of the chosen algorithm. With `file_path` the key goes to that file and its
// public key is printed after "public key is:"; without, the whole PKCS#8 document is printed
// after "key pair is:". Under the Vault signer no key is made: the signer's public key is
// printed, without a label. The uuid format is refused with "Unsupported format", after the
// key file and the label.
CliResult<void> create_key_pair(const CreateKeyPair& args, CreateRun& run);

// Prints `multiple` (one when absent) new random version-4 UUIDs, one per line.
CliResult<void> generate_uuid(const CreateUuid& args, CreateRun& run);

}  // namespace qel::cli
