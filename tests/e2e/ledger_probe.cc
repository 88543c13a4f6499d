// Stands in for a command that reaches the ledger, until the first such family lands: parses
// the global options as `qel` does (any command line of `qel`), builds the run's context, asks it
// for the ledger client (which starts the bearer-token request in the background), waits until
// the file named by QEL_PROBE_WAIT_FOR exists (at most 20 seconds), and then fails the way a
// command does: one "error: " line and status 1, at once.

#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "qel_cli/src/context/context.h"
#include "qel_cli/src/opts.h"
#include "qel_cli/src/process_exit.h"

int main(int argc, char** argv) {
  using namespace qel::cli;
  auto parsed = parse_opts(std::vector<std::string>(argv, argv + argc));
  if (!std::holds_alternative<Opts>(parsed)) end_with_error("probe: bad command line");
  auto context = Context::new_from_options(std::get<Opts>(parsed));
  if (!context) end_with_error(context.error().to_string());
  (void)context->ledger_client();
  if (const char* marker = ::getenv("QEL_PROBE_WAIT_FOR")) {
    for (int i = 0; i < 2000 && !std::filesystem::exists(marker); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  end_with_error("probe done");
}
