#pragma once

#include "qel_cli/src/cli_error.h"
#include "qel_cli/src/opts.h"

namespace qel::cli {

// Runs one parsed command line: prepares the TLS library, builds the run's context and hands the
// command to its family. Prints nothing itself and never ends the process.
CliResult<void> run_cli(Opts opts);

// The process: parses the arguments, runs the command and ends with its status: 0 on success
// and for help or a version, 1 after one "error: " line, 2 for a usage error. Never returns.
[[noreturn]] void main_task(int argc, char** argv);

}  // namespace qel::cli
