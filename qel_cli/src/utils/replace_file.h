#pragma once

// Writing files whole, with the command line's errors, and making the directories they go in.

#include <sys/types.h>

#include <string>
#include <string_view>

#include "codecs/src/write_file.h"
#include "qel_cli/src/cli_error.h"

namespace qel::cli {

using qel::HeldFile;
using qel::PreparedWrite;
using qel::ReplaceOptions;
using qel::secret_file;

// Writes `bytes` as the whole content of `path` (codecs/src/write_file.h); the error is the
// system's ("Permission denied (os error 13)"), or, where a secret's path leads to a device,
// "a device is never replaced by a secret: \"{path}\"" (the path in its debug form).
// With `held`, the held file takes the bytes and the path's name where it can (see HeldFile).
CliResult<void> replace_file(const std::string& path, std::string_view bytes,
                             const ReplaceOptions& options = {}, HeldFile* held = nullptr);

// A write judged and its new file made, for a run that must know that it can write several
// files before it writes any; then `commit_file` writes it. The errors are replace_file's.
CliResult<PreparedWrite> prepare_file(const std::string& path, const ReplaceOptions& options);
CliResult<void> commit_file(PreparedWrite& write, const std::string& path,
                            std::string_view bytes);

// The error line's text of a write of `path` that failed with `error` (as replace_file says it).
std::string write_error_text(const std::string& path, std::error_code error);

// Creates the directory `path` with the permissions `mode` (less the umask), its missing parents
// with the default ones. An existing directory is accepted as it is.
CliResult<void> create_directory(const std::string& path, mode_t mode);

}  // namespace qel::cli
