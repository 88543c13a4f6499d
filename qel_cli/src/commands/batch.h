#pragma once

// `qel run FILE batch|migration [--dry-run]`: a file of commands instead of one command line.
//
//   batch      get and find commands, run one after another, each printing its own output
//   migration  create, update and delete commands, turned into document operations first and
//              then sent as document transactions, halved while the ledger finds them too large
//
// With --dry-run each command is printed instead of run, and nothing reaches the ledger.

#include <cstdint>
#include <string>

#include "qel_cli/src/cli_error.h"
#include "qel_cli/src/commands/command_line.h"
#include "sdk/src/format/describe.h"

namespace qel::cli {

class Context;

// The kind of command file.
enum class Run : std::uint8_t { Batch, Migration };
constexpr auto describe(Tag<Run>) {
  return choice("Run", unit("batch", Run::Batch, "Batch"),
                unit("migration", Run::Migration, "Migration"));
}
constexpr auto command_line(Tag<Run>) {
  return enum_commands(
      enum_command(Run::Batch, "batch",
                   "Execute a list of commands sequentially (supports read-only Get/Find "
                   "commands only)")
          .alias("b"),
      enum_command(Run::Migration, "migration",
                   "Apply a set of Create/Update/Delete document operations as one atomic "
                   "migration")
          .alias("m"));
}

// Loads the file and runs it as `mode`, or prints it when `dry_run` is set. The first failure
// ends the run: loading, a refused command, a command's own error, or the ledger's answer.
CliResult<void> run(Run mode, const std::string& file, bool dry_run, Context& context);

}  // namespace qel::cli
