#pragma once

namespace qel {

// Runs one invocation of qel with the process's arguments and returns its exit status.
int run_cli(int argc, char** argv);

}  // namespace qel
