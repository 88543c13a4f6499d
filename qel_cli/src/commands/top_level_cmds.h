#pragma once

// The sixteen top-level commands: each a family with its own subcommands, declared here by
// name, hidden aliases and about text, and run through one dispatch table (top_level_cmds.cc).
//
// Each command is also one record of batch and migration files: its `describe` gives the form
// that reads it there (see command_records.h) and its debug form.
//
// A family gives its command a field for its subcommands (as `ConvertCommand::cmd`), declares
// it with `subcommands(...)`, describes it as a record holding that field, and is run from the
// table.

#include <string>
#include <string_view>
#include <variant>

#include "qel_cli/src/cli_error.h"
#include "qel_cli/src/commands/batch.h"
#include "qel_cli/src/commands/auth/auth.h"
#include "qel_cli/src/commands/command_line.h"
#include "qel_cli/src/commands/convert/convert.h"
#include "qel_cli/src/commands/create/create.h"
#include "qel_cli/src/commands/declare.h"
#include "qel_cli/src/commands/delete/delete.h"
#include "qel_cli/src/commands/endorse/endorse.h"
#include "qel_cli/src/commands/find/find.h"
#include "qel_cli/src/commands/get/get.h"
#include "qel_cli/src/commands/observe/observe.h"
#include "qel_cli/src/commands/show/show.h"
#include "qel_cli/src/commands/invoke/invoke.h"
#include "qel_cli/src/commands/tarsil_auth/tarsil_auth.h"
#include "qel_cli/src/commands/token/token.h"
#include "qel_cli/src/commands/update/update.h"

namespace qel::cli {

class Context;

// `auth` has no subcommands: its options record is the command (auth/auth.h).
using AuthCommand = Auth;

struct ConvertCommand {
  Convert cmd;
};
constexpr auto describe(Tag<ConvertCommand>) {
  return record("Convert", field("cmd", &ConvertCommand::cmd));
}
constexpr auto command_line(Tag<ConvertCommand>) {
  return command<ConvertCommand>("convert", "Convert ids")
      .alias("cv")
      .args(subcommands(&ConvertCommand::cmd));
}

struct CreateCommand {
  Create cmd;
};
constexpr auto describe(Tag<CreateCommand>) {
  return record("Create", field("cmd", &CreateCommand::cmd));
}
constexpr auto command_line(Tag<CreateCommand>) {
  return command<CreateCommand>("create", "Create various items, on and off the ledger")
      .alias("c")
      .args(subcommands(&CreateCommand::cmd));
}

struct DeleteCommand {
  Delete cmd;
};
constexpr auto describe(Tag<DeleteCommand>) {
  return record("Delete", field("cmd", &DeleteCommand::cmd));
}
constexpr auto command_line(Tag<DeleteCommand>) {
  return command<DeleteCommand>("delete", "Delete an item")
      .alias("d")
      .args(subcommands(&DeleteCommand::cmd));
}

struct EndorseCommand {
  Endorse cmd;
};
constexpr auto describe(Tag<EndorseCommand>) {
  return record("Endorse", field("cmd", &EndorseCommand::cmd));
}
constexpr auto command_line(Tag<EndorseCommand>) {
  return command<EndorseCommand>("endorse", "Endorse items")
      .alias("e")
      .args(subcommands(&EndorseCommand::cmd));
}

struct FindCommand {
  Find cmd;
};
constexpr auto describe(Tag<FindCommand>) { return record("Find", field("cmd", &FindCommand::cmd)); }
constexpr auto command_line(Tag<FindCommand>) {
  return command<FindCommand>("find", "Find items by field(s)")
      .alias("f")
      .alias("l")
      .alias("list")
      .alias("find-by")
      .alias("by")
      .args(subcommands(&FindCommand::cmd));
}

// `tarsil-auth` has no subcommands: its options record is the command.
using TarsilAuthCommand = TarsilAuth;

struct GetCommand {
  Get cmd;
};
constexpr auto describe(Tag<GetCommand>) { return record("Get", field("cmd", &GetCommand::cmd)); }
constexpr auto command_line(Tag<GetCommand>) {
  return command<GetCommand>("get", "Get an item by id")
      .alias("g")
      .args(subcommands(&GetCommand::cmd));
}

struct InvokeCommand {
  Invoke cmd;
};
constexpr auto describe(Tag<InvokeCommand>) {
  return record("Invoke", field("cmd", &InvokeCommand::cmd));
}
constexpr auto command_line(Tag<InvokeCommand>) {
  return command<InvokeCommand>("invoke", "Invoke action")
      .alias("i")
      .args(subcommands(&InvokeCommand::cmd));
}

struct IssueCommand {
  Issue cmd;
};
constexpr auto describe(Tag<IssueCommand>) {
  return record("Issue", field("cmd", &IssueCommand::cmd));
}
constexpr auto command_line(Tag<IssueCommand>) {
  return command<IssueCommand>("issue", "Issue a token")
      .alias("it")
      .args(subcommands(&IssueCommand::cmd));
}

struct ObserveCommand {
  Observe cmd;
};
constexpr auto describe(Tag<ObserveCommand>) {
  return record("Observe", field("cmd", &ObserveCommand::cmd));
}
constexpr auto command_line(Tag<ObserveCommand>) {
  return command<ObserveCommand>("observe", "Observe changes")
      .alias("o")
      .args(subcommands(&ObserveCommand::cmd));
}

struct RedeemCommand {
  Redeem cmd;
};
constexpr auto describe(Tag<RedeemCommand>) {
  return record("Redeem", field("cmd", &RedeemCommand::cmd));
}
constexpr auto command_line(Tag<RedeemCommand>) {
  return command<RedeemCommand>("redeem", "redeem a token")
      .alias("rt")
      .args(subcommands(&RedeemCommand::cmd));
}

struct RunCommand {
  std::string file;
  bool dry_run = false;
  Run cmd = Run::Batch;
};
constexpr auto describe(Tag<RunCommand>) {
  return record("Run", field("file", &RunCommand::file), field("dry_run", &RunCommand::dry_run),
                field("cmd", &RunCommand::cmd));
}
constexpr auto command_line(Tag<RunCommand>) {
  return command<RunCommand>("run", "Run a migration or batch query (get or find) file")
      .alias("r")
      .args(positional(&RunCommand::file, "FILE").help("Set batch file location").path(),
            flag(&RunCommand::dry_run, "--dry-run")
                .alias("--dr")
                .help("If set only parses the files without sending any request")
                .global(),
            subcommands(&RunCommand::cmd));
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

struct UpdateCommand {
  Update cmd;
};
constexpr auto describe(Tag<UpdateCommand>) {
  return record("Update", field("cmd", &UpdateCommand::cmd));
}
constexpr auto command_line(Tag<UpdateCommand>) {
  return command<UpdateCommand>("update", "Update item field(s)")
      .alias("u")
      .args(subcommands(&UpdateCommand::cmd));
}

struct VerifyCommand {
  Verify cmd;
};
constexpr auto describe(Tag<VerifyCommand>) {
  return record("Verify", field("cmd", &VerifyCommand::cmd));
}
constexpr auto command_line(Tag<VerifyCommand>) {
  return command<VerifyCommand>("verify", "Verify a token")
      .alias("vt")
      .args(subcommands(&VerifyCommand::cmd));
}

// The parsed top-level command, in the order of help.
using Commands = std::variant<AuthCommand, ConvertCommand, CreateCommand, DeleteCommand,
                              EndorseCommand, FindCommand, TarsilAuthCommand, GetCommand,
                              InvokeCommand, IssueCommand, ObserveCommand, RedeemCommand,
                              RunCommand, ShowCommand, UpdateCommand, VerifyCommand>;

// The debug form of a command (refusals, debug records): the two sign-in commands hold their
// options record as one value, `Auth(Auth { … })`; the others are records with named fields,
// `Run { file: "a.yaml", dry_run: false, cmd: Batch }`. Never read from a file: file elements
// are read by their forms (command_records.h).
constexpr auto describe(Tag<Commands>) {
  return variant_choice<Commands>(
      "Commands", newtype_alt<AuthCommand>("Auth"), struct_alt<ConvertCommand>("Convert"),
      struct_alt<CreateCommand>("Create"), struct_alt<DeleteCommand>("Delete"),
      struct_alt<EndorseCommand>("Endorse"), struct_alt<FindCommand>("Find"),
      newtype_alt<TarsilAuthCommand>("TarsilAuth"), struct_alt<GetCommand>("Get"),
      struct_alt<InvokeCommand>("Invoke"), struct_alt<IssueCommand>("Issue"),
      struct_alt<ObserveCommand>("Observe"), struct_alt<RedeemCommand>("Redeem"),
      struct_alt<RunCommand>("Run"), struct_alt<ShowCommand>("Show"),
      struct_alt<UpdateCommand>("Update"), struct_alt<VerifyCommand>("Verify"));
}

// Declares the sixteen commands below the program's command.
ChoiceReader<Commands> declare_command_line(Tag<Commands>, CLI::App& app, GrammarScope& scope);

// Runs the command's family and returns its result unchanged; a failure leaves one debug log
// record, "Command failed: " and the error's chain, under qel::commands::top_level_cmds.
CliResult<void> run(Commands cmd, Context& context);

// The dispatch table alone: the family's result, without the log record. Batch runs hand their
// get and find commands here.
CliResult<void> run_family(Commands cmd, Context& context);

}  // namespace qel::cli
