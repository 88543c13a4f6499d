#pragma once

// Bounded reads as commands take them. The limits are in the one table, codecs/src/input_bounds.h,
// and the over-bound wording in codecs/src/read_file.cc: a command passes it up unchanged and
// words only the system's errors, when it words them at all.

#include <functional>
#include <string>
#include <system_error>

#include "codecs/src/read_file.h"
#include "qel_cli/src/cli_error.h"

namespace qel::cli {

// A failed bounded read as the command reports it: a file of the user's own that was refused,
// and input past its bound, with their messages; a failure of the system as `word_os_error` words it.
CliError bounded_read_error(ReadFailure failure,
                      const std::function<CliError(std::error_code)>& word_os_error);
// The same, the system's failure shown as itself ("Permission denied (os error 13)").
CliError bounded_read_error(ReadFailure failure);

// The bytes of a bounded read, or bounded_read_error's error.
CliResult<std::string> bytes_or_error(BoundedRead read);

}  // namespace qel::cli
