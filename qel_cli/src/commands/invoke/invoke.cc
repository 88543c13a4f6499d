#include "qel_cli/src/commands/invoke/invoke.h"

#include "qel_cli/src/commands/record_reader.h"
#include "qel_cli/src/context/context.h"
#include "qel_cli/src/output.h"
#include "qel_cli/src/utils/bounded_read.h"
#include "qel_cli/src/utils/lossy_utf8.h"
#include "qel_cli/src/utils/stdin_line.h"
#include "codecs/src/read_file.h"
#include "sdk/src/qel_core_client/transaction_functions.h"

namespace qel::cli {
namespace {

// One line of standard input, its line end kept; it must be UTF-8 text. Further lines are not
// part of the payload.
CliResult<std::string> read_stdin_payload() {
  write_stderr("Reading payload from STDIN. Press ENTER to continue..\n");
  auto line = read_stdin_line_as_read(k_payload_line_bound);
  if (!line) {
    return tl::unexpected(CliError::over_os_error("Could not read from STDIN", line.error()));
  }
  if (line->is_over_limit) {
    return cli_fail("Could not read from STDIN: " + stdin_over_bound_message(k_payload_line_bound));
  }
  if (auto fault = find_utf8_fault(line->bytes)) {
    return tl::unexpected(
        CliError::message(utf8_fault_message(*fault)).context("Could not read from STDIN"));
  }
  return std::move(line->bytes);
}

// The payload from the option, the file, or else standard input.
CliResult<std::string> read_payload(const InvokeAction& cmd) {
  if (cmd.payload) return *cmd.payload;
  if (cmd.file) {
    auto file = ReadOnlyFile::open(*cmd.file);
    if (!file)
      return tl::unexpected(CliError::over_os_error("Could not read payload file", file.error()));
    return bytes_or_error(read_within(*file, k_payload_file_bound, *cmd.file));
  }
  return read_stdin_payload();
}

CliResult<void> invoke(const InvokeAction& cmd, Context& context) {
  ActionBuilder builder = ActionBuilder::new_(cmd.name, cmd.from, cmd.to);
  // The payload is read before the ledger client is built, so a bad file fails without a server.
  auto payload = read_payload(cmd);
  if (!payload) return tl::unexpected(std::move(payload.error()));
  QelCoreClient& client = context.ledger_client();
  builder.payload(std::move(*payload));
  auto tx_id = action(client, Ctx<ActionBuilder>{std::move(builder), context.context_id()});
  if (!tx_id) return tl::unexpected(CliError(std::move(tx_id.error())));
  write_stderr("Invoked action " + cmd.name + " in txId " + std::to_string(*tx_id) + "\n");
  return {};
}

}  // namespace

ChoiceReader<Invoke> declare_command_line(Tag<Invoke>, CLI::App& app, GrammarScope& scope) {
  return declare_choice<Invoke>(app, scope);
}

CliResult<void> run(const Invoke& cmd, Context& context) {
  return invoke(std::get<InvokeAction>(cmd), context);
}

}  // namespace qel::cli
