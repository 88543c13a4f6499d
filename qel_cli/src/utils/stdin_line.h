#pragma once

#include <optional>
#include <string>

#include "qel_cli/src/cli_error.h"

namespace qel::cli {

// One line of standard input without its line end (an answer to a prompt), read byte by byte
// so that nothing after it is taken from the stream; none at the end of input. Fails with the
// system's error, or with "stream did not contain valid UTF-8".
CliResult<std::optional<std::string>> read_stdin_line();

}  // namespace qel::cli
