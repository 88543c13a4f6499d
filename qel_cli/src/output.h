#pragma once

#include <string_view>

#include "qel_cli/src/cli_error.h"

namespace qel::cli {

// Standard output is written a whole text (a document, a line) at a time and nothing waits in a
// buffer between two calls, so what a command printed is out before it writes to standard error
// or ends, and a closed pipe or a full disk fails the call that printed.

// Writes `text` to standard output; a failed write (a closed pipe) is an error with the system's
// message.
CliResult<void> write_stdout(std::string_view text);

// Writes `text` and a line end to standard output in one write.
CliResult<void> print_line(std::string_view text);

// Writes `text` to standard error in one write; failures are ignored (there is nowhere left to
// report them).
void write_stderr(std::string_view text);

}  // namespace qel::cli
