#pragma once

// Writing a file that holds a secret (a token), with the command line's errors.

#include <string>
#include <string_view>

#include "qel_cli/src/cli_error.h"

namespace qel::cli {

// Writes `bytes` as the whole content of `path`, private to the user and never into a node
// that could hand them to someone else (`secret_file`, codecs/src/write_file.h). The error is
// the system's ("Operation not permitted (os error 1)"), or, where the path leads to a device,
// "a device is never replaced by a secret: \"{path}\"" (the path in its debug form).
CliResult<void> write_secret_file(const std::string& path, std::string_view bytes);

}  // namespace qel::cli
