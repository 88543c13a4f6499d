#pragma once

// Writing files whole, with the command line's errors, and making the directories they go in.

#include <sys/types.h>

#include <string>
#include <string_view>

#include "codecs/src/write_file.h"
#include "qel_cli/src/cli_error.h"

namespace qel::cli {

using qel::ReplaceOptions;
using qel::secret_file;

// Writes `bytes` as the whole content of `path` (codecs/src/write_file.h); the error is the
// system's ("Permission denied (os error 13)"), or, where a secret's path leads to a device,
// "a device is never replaced by a secret: \"{path}\"" (the path in its debug form).
CliResult<void> replace_file(const std::string& path, std::string_view bytes,
                             const ReplaceOptions& options = {});

// Creates the directory `path` with the permissions `mode` (less the umask), its missing parents
// with the default ones. An existing directory is accepted as it is.
CliResult<void> create_directory(const std::string& path, mode_t mode);

}  // namespace qel::cli
