/*
 * Declares the top-level command choice on the parser and runs a parsed command by visiting its
 * variant alternative. Each family's run receives the family's subcommand value, or the whole
 * options record for the two sign-in commands. run wraps run_family and adds a debug record on
 * failure.
 */
#include "qel_cli/src/commands/top_level_cmds.h"

#include "qel_cli/src/commands/overloaded.h"
#include "qel_cli/src/commands/record_reader.h"
#include "qel_cli/src/context/context.h"
#include "qel_cli/src/context/logging.h"

namespace qel::cli {
namespace {

constexpr std::string_view k_log_target = "qel::commands::top_level_cmds";

}  // namespace

ChoiceReader<Commands> declare_command_line(Tag<Commands>, CLI::App& app, GrammarScope& scope) {
  return declare_choice<Commands>(app, scope);
}

CliResult<void> run(Commands cmd, Context& context) {
  CliResult<void> result = run_family(std::move(cmd), context);
  // The debug string is built only when the record would be kept, and the result is returned
  // unchanged either way.
  if (!result && should_log_debug(k_log_target)) {
    log_debug(k_log_target, "Command failed: " + result.error().debug_string());
  }
  return result;
}

// Every alternative of Commands needs a row, or std::visit over Overloaded does not compile. The
// rows for convert, show and verify capture no context because those runs take none.
CliResult<void> run_family(Commands cmd, Context& context) {
  // The dispatch table: one row per family.
  return std::visit(Overloaded{
                     [&](AuthCommand& c) { return run(c, context); },
                     [](ConvertCommand& c) { return run(c.cmd); },
                     [&](CreateCommand& c) { return run(c.cmd, context); },
                     [&](DeleteCommand& c) { return run(c.cmd, context); },
                     [&](EndorseCommand& c) { return run(c.cmd, context); },
                     [&](FindCommand& c) { return run(c.cmd, context); },
                     [&](TarsilAuthCommand& c) { return run(c, context); },
                     [&](GetCommand& c) { return run(c.cmd, context); },
                     [&](InvokeCommand& c) { return run(c.cmd, context); },
                     [&](IssueCommand& c) { return run(c.cmd, context); },
                     [&](ObserveCommand& c) { return run(c.cmd, context); },
                     [&](RedeemCommand& c) { return run(c.cmd, context); },
                     [&](RunCommand& c) { return run(c.cmd, c.file, c.dry_run, context); },
                     [](ShowCommand& c) { return run(c.cmd, c.format); },
                     [&](UpdateCommand& c) { return run(c.cmd, context); },
                     [](VerifyCommand& c) { return run(c.cmd); },
                 },
                 cmd);
}

}  // namespace qel::cli
