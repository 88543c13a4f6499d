#pragma once

// Bounded reads as commands take them. The limits are in the one table, codecs/src/input_bounds.h;
// a reader that words the system's error itself passes a refusal up with
// `if (!read) return cli_fail(std::move(read.error()));`.

#include <string>

#include "codecs/src/read_file.h"
#include "qel_cli/src/cli_error.h"

namespace qel::cli {

// The bytes of a bounded read; input past its bound fails with the bound's message, and any
// other failure is the system's error itself ("Permission denied (os error 13)").
CliResult<std::string> bytes_or_error(BoundedRead read);

}  // namespace qel::cli
