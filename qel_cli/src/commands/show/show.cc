/*
 * Dispatches a parsed `show` command to its handler: run visits the Show variant and calls the
 * show_cmd overload for its alternative. The account case hands over to show::run and ignores the
 * format. The contract case reads the file under a size bound, then renders it in the requested
 * format, turning either failure into a CliError.
 */
#include "qel_cli/src/commands/show/show.h"

#include "qel_cli/src/collections/contracts.h"
#include "qel_cli/src/commands/record_reader.h"
#include "qel_cli/src/utils/bounded_read.h"
#include "qel_cli/src/utils/secure_read_file.h"

namespace qel::cli {
namespace {

CliResult<void> show_cmd(const ShowAccount& cmd, Format) { return show::run(cmd.cmd, cmd.id); }

CliResult<void> show_cmd(const ShowContract& cmd, Format format) {
  auto bytes = secure_read_file(cmd.path, k_contract_file_bound);
  if (!bytes) return tl::unexpected(std::move(bytes.error()));
  if (auto shown = collections::contracts::show_contract(*bytes, format); !shown) {
    return tl::unexpected(CliError(std::move(shown.error())));
  }
  return {};
}

}  // namespace

ChoiceReader<Show> declare_command_line(Tag<Show>, CLI::App& app, GrammarScope& scope) {
  return declare_choice<Show>(app, scope);
}

CliResult<void> run(const Show& cmd, Format format) {
  return std::visit([&](const auto& subcommand) { return show_cmd(subcommand, format); }, cmd);
}

}  // namespace qel::cli
