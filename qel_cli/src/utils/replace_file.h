#pragma once

// Writing files whole, so that nobody ever sees them half written: the bytes go to a new file
// beside the target, which is then renamed into place.

#include <sys/types.h>

#include <string>
#include <string_view>

#include "qel_cli/src/cli_error.h"

namespace qel::cli {

// How a file is written.
struct ReplaceOptions {
  mode_t new_file_mode = 0666;  // the permissions of a new file, less the umask
  // An existing file keeps its permission bits, and a symbolic link at the path is followed so
  // that its target is replaced. When false the file gets `new_file_mode` whatever was there,
  // and a link at the path is replaced by the file.
  bool keep_existing = true;
};

// Writes `bytes` as the whole content of `path`: a new file beside it (same directory, a hidden
// name), flushed to disk, then renamed over `path`. On failure `path` is left as it was and the
// new file is removed; the error is the system's ("Permission denied (os error 13)").
CliResult<void> replace_file(const std::string& path, std::string_view bytes,
                             const ReplaceOptions& options = {});

// Creates the directory `path` with the permissions `mode` (less the umask), its missing parents
// with the default ones. An existing directory is accepted as it is.
CliResult<void> create_directory(const std::string& path, mode_t mode);

}  // namespace qel::cli
