#include "qel_cli/src/cli.h"

int main(int argc, char** argv) { return qel::run_cli(argc, argv); }
