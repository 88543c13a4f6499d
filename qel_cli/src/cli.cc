#include "qel_cli/src/cli.h"

#include <cstdio>
#include <string_view>

#include <spdlog/sinks/stdout_sinks.h>
#include <spdlog/spdlog.h>

#include "qel_cli/src/version.h"

namespace qel {

int run_cli(int argc, char** argv) {
  // Logging is off unless asked for, and never mixes with results on standard output.
  auto logger = std::make_shared<spdlog::logger>("qel", std::make_shared<spdlog::sinks::stderr_sink_mt>());
  logger->set_level(spdlog::level::off);
  spdlog::set_default_logger(std::move(logger));
  if (argc == 2 && std::string_view(argv[1]) == "-V") {
    std::printf("qel %s\n", k_version);
    return 0;
  }
  std::fprintf(stderr, "error: no command is wired yet\n");
  return 2;
}

}  // namespace qel
