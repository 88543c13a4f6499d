#include "qel_cli/src/cli.h"

#include <cstdio>
#include <string_view>

#include "qel_cli/src/version.h"

namespace qel {

int run_cli(int argc, char** argv) {
  if (argc == 2 && std::string_view(argv[1]) == "-V") {
    std::printf("qel %s\n", k_version);
    return 0;
  }
  std::fprintf(stderr, "error: no command is wired yet\n");
  return 2;
}

}  // namespace qel
