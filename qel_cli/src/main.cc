#include "qel_cli/src/run_cli.h"

// Runs before every initialiser, those of the libraries linked in included: one of them may open
// a descriptor that would otherwise take the place of a closed standard stream.
[[gnu::used, gnu::section(".preinit_array")]] static void (*const k_prepare_process_start)(
    int, char**, char**) = qel::cli::prepare_process_start;

int main(int argc, char** argv) { qel::cli::main_task(argc, argv); }
