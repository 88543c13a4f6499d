// Stands in for a command that reaches the ledger, until the families that do have landed:
// parses the global options as `qel` does (any command line of `qel`), builds the run's context
// and asks it for the ledger client (which, over gRPC, starts the bearer-token request in the
// background). Then, as a command would:
// - with QEL_PROBE_ACCOUNT (an account id in hex), reads that account through the client and
//   prints its balance on standard output, or fails with the error line `qel` would print;
// - otherwise waits until the file named by QEL_PROBE_WAIT_FOR exists (at most 20 seconds) and
//   fails with one "error: " line and status 1, at once.

#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <iostream>
#include <thread>

#include "qel_cli/src/cli_error.h"
#include "qel_cli/src/context/context.h"
#include "qel_cli/src/opts.h"
#include "qel_cli/src/process_exit.h"
#include "sdk/src/account/account_id.h"
#include "sdk/src/qel_core_client.h"

namespace {

// The balance of an account, or of the issued amount of an issuance account.
[[noreturn]] void print_balance(qel::QelCoreClient& client, const char* hex_id) {
  using namespace qel::cli;
  auto id = qel::AccountId::from_str(hex_id);
  if (!id) end_with_error("probe: bad account id");
  auto account = client.get_account(*id);
  if (!account) end_with_error(error_to_message(CliError(std::move(account.error()))));
  std::cout << (account->issuance ? account->issuance->balance : account->balance) << "\n";
  end_process(0);
}

}  // namespace

int main(int argc, char** argv) {
  using namespace qel::cli;
  auto parsed = parse_opts(std::vector<std::string>(argv, argv + argc));
  if (!std::holds_alternative<Opts>(parsed)) end_with_error("probe: bad command line");
  auto context = Context::new_from_options(std::get<Opts>(parsed));
  if (!context) end_with_error(context.error().to_string());
  qel::QelCoreClient& client = context->ledger_client();
  if (const char* account = ::getenv("QEL_PROBE_ACCOUNT")) print_balance(client, account);
  if (const char* marker = ::getenv("QEL_PROBE_WAIT_FOR")) {
    for (int i = 0; i < 2000 && !std::filesystem::exists(marker); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  end_with_error("probe done");
}
