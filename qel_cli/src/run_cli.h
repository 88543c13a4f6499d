#pragma once

namespace qel::cli {

// The process: parses the arguments, runs the command and ends with its status: 0 on success
// and for help or a version, 1 after one "error: " line, 2 for a usage error. Never returns.
[[noreturn]] void main_task(int argc, char** argv);

}  // namespace qel::cli
