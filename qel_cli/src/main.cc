#include "qel_cli/src/run_cli.h"

int main(int argc, char** argv) { qel::cli::main_task(argc, argv); }
