#pragma once

namespace qel::cli {

// Process start-up, which the entry runs before any initialiser (its own and the libraries'):
// the signals as found are recorded for the editor, a write to a closed pipe or past the
// file-size limit becomes an ordinary failed write, reported with its status, instead of a
// signal that ends the process (utils/start_signals.h); and each of standard input, output
// and error that is closed at start is opened on the null device, so that no descriptor opened
// later takes its place. The arguments are those the loader passes to such a function.
void prepare_process_start(int argc, char** argv, char** envp);

// The process: parses the arguments, runs the command and ends with its status: 0 on success
// and for help or a version, 1 after one "error: " line, 2 for a usage error. Never returns.
[[noreturn]] void main_task(int argc, char** argv);

}  // namespace qel::cli
