#pragma once

// The sixteen top-level commands: each a family with its own subcommands, declared here by
// name, hidden aliases and about text, and run through one dispatch table (top_level_cmds.cc).
//
// A family whose own grammar has not landed yet is `pending()`: it takes any arguments and its
// run answers "{name} is not available yet". A family lands by giving its command a field for
// its subcommands (as `ConvertCommand::cmd`), declaring it with `subcommands(...)` in place of
// `pending()`, and calling its `run` from the table.

#include <variant>

#include "qel_cli/src/cli_error.h"
#include "qel_cli/src/commands/command_line.h"
#include "qel_cli/src/commands/convert/convert.h"
#include "qel_cli/src/commands/create/create.h"
#include "qel_cli/src/commands/declare.h"
#include "qel_cli/src/commands/find/find.h"
#include "qel_cli/src/commands/get/get.h"
#include "qel_cli/src/commands/observe/observe.h"
#include "qel_cli/src/commands/show/show.h"

namespace qel::cli {

class Context;

struct AuthCommand {};
constexpr auto command_line(Tag<AuthCommand>) {
  return command<AuthCommand>(
             "auth",
             "Authenticate with keycloak. For create and find operations on directory-entry")
      .alias("a")
      .pending();
}

struct ConvertCommand {
  Convert cmd;
};
constexpr auto command_line(Tag<ConvertCommand>) {
  return command<ConvertCommand>("convert", "Convert ids")
      .alias("cv")
      .args(subcommands(&ConvertCommand::cmd));
}

struct CreateCommand {
  Create cmd;
};
constexpr auto command_line(Tag<CreateCommand>) {
  return command<CreateCommand>("create", "Create various items, on and off the ledger")
      .alias("c")
      .args(subcommands(&CreateCommand::cmd));
}

struct DeleteCommand {};
constexpr auto command_line(Tag<DeleteCommand>) {
  return command<DeleteCommand>("delete", "Delete an item").alias("d").pending();
}

struct EndorseCommand {};
constexpr auto command_line(Tag<EndorseCommand>) {
  return command<EndorseCommand>("endorse", "Endorse items").alias("e").pending();
}

struct FindCommand {
  Find cmd;
};
constexpr auto command_line(Tag<FindCommand>) {
  return command<FindCommand>("find", "Find items by field(s)")
      .alias("f")
      .alias("l")
      .alias("list")
      .alias("find-by")
      .alias("by")
      .args(subcommands(&FindCommand::cmd));
}

struct TarsilAuthCommand {};
constexpr auto command_line(Tag<TarsilAuthCommand>) {
  return command<TarsilAuthCommand>("tarsil-auth", "Authenticate with Tarsil")
      .alias("ta")
      .pending();
}

struct GetCommand {
  Get cmd;
};
constexpr auto command_line(Tag<GetCommand>) {
  return command<GetCommand>("get", "Get an item by id")
      .alias("g")
      .args(subcommands(&GetCommand::cmd));
}

struct InvokeCommand {};
constexpr auto command_line(Tag<InvokeCommand>) {
  return command<InvokeCommand>("invoke", "Invoke action").alias("i").pending();
}

struct IssueCommand {};
constexpr auto command_line(Tag<IssueCommand>) {
  return command<IssueCommand>("issue", "Issue a token").alias("it").pending();
}

struct ObserveCommand {
  Observe cmd;
};
constexpr auto command_line(Tag<ObserveCommand>) {
  return command<ObserveCommand>("observe", "Observe changes")
      .alias("o")
      .args(subcommands(&ObserveCommand::cmd));
}

struct RedeemCommand {};
constexpr auto command_line(Tag<RedeemCommand>) {
  return command<RedeemCommand>("redeem", "redeem a token").alias("rt").pending();
}

struct RunCommand {};
constexpr auto command_line(Tag<RunCommand>) {
  return command<RunCommand>("run", "Run a migration or batch query (get or find) file")
      .alias("r")
      .pending();
}

// The format is the show command's own option, written before the subcommand.
struct ShowCommand {
  Format format = Format::Raw;
  Show cmd;
};
constexpr auto describe(Tag<ShowCommand>) {
  return record("Show", field("format", &ShowCommand::format), field("cmd", &ShowCommand::cmd));
}
constexpr auto command_line(Tag<ShowCommand>) {
  return command<ShowCommand>("show", "Display items")
      .alias("s")
      .alias("display")
      .args(option(&ShowCommand::format, "--format")
                .short_name('f')
                .value_name("FORMAT")
                .help("Set output format (one of 'json', 'yaml', 'raw')")
                .default_value("raw"),
            subcommands(&ShowCommand::cmd));
}

struct UpdateCommand {};
constexpr auto command_line(Tag<UpdateCommand>) {
  return command<UpdateCommand>("update", "Update item field(s)").alias("u").pending();
}

struct VerifyCommand {};
constexpr auto command_line(Tag<VerifyCommand>) {
  return command<VerifyCommand>("verify", "Verify a token").alias("vt").pending();
}

// The parsed top-level command, in the order of help.
using Commands = std::variant<AuthCommand, ConvertCommand, CreateCommand, DeleteCommand,
                              EndorseCommand, FindCommand, TarsilAuthCommand, GetCommand,
                              InvokeCommand, IssueCommand, ObserveCommand, RedeemCommand,
                              RunCommand, ShowCommand, UpdateCommand, VerifyCommand>;

// Declares the sixteen commands below the program's command.
ChoiceReader<Commands> declare_command_line(Tag<Commands>, CLI::App& app, GrammarScope& scope);

// Runs the command's family and returns its result unchanged; a failure leaves one debug log
// record, "Command failed: " and the error's chain, under qel::commands::top_level_cmds.
CliResult<void> run(Commands cmd, Context& context);

}  // namespace qel::cli
