#pragma once

// Commands as records of batch and migration files, and as the debug texts of dry runs and
// refusals.
//
// A file element does not name its command: the sixteen forms below are tried in this order and
// the first that reads the element wins. Each form is its command's own description, so a family
// that lands makes its form readable without touching this list.

#include <functional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "qel_cli/src/cli_error.h"
#include "qel_cli/src/commands/top_level_cmds.h"
#include "sdk/src/format/describe.h"

namespace qel {
struct YamlNode;
}

namespace qel::cli {

// The create form holds its subcommand under the key `create`, where the command (and its
// debug form) holds it as `cmd`.
struct CreateForm {
  Create create;
};
constexpr auto describe(Tag<CreateForm>) {
  return record("Create", field("create", &CreateForm::create));
}

// The forms of a file element, in the order they are tried (not the order of help).
using CommandsHelper = std::variant<AuthCommand, TarsilAuthCommand, ConvertCommand, CreateForm,
                                    DeleteCommand, EndorseCommand, FindCommand, GetCommand,
                                    InvokeCommand, IssueCommand, ObserveCommand, RedeemCommand,
                                    RunCommand, ShowCommand, UpdateCommand, VerifyCommand>;
constexpr auto describe(Tag<CommandsHelper>) {
  return untagged_choice<CommandsHelper>(
      "CommandsHelper", newtype_alt<AuthCommand>("Auth"),
      newtype_alt<TarsilAuthCommand>("TarsilAuth"), newtype_alt<ConvertCommand>("Convert"),
      newtype_alt<CreateForm>("Create"), newtype_alt<DeleteCommand>("Delete"),
      newtype_alt<EndorseCommand>("Endorse"), newtype_alt<FindCommand>("Find"),
      newtype_alt<GetCommand>("Get"), newtype_alt<InvokeCommand>("Invoke"),
      newtype_alt<IssueCommand>("Issue"), newtype_alt<ObserveCommand>("Observe"),
      newtype_alt<RedeemCommand>("Redeem"), newtype_alt<RunCommand>("Run"),
      newtype_alt<ShowCommand>("Show"), newtype_alt<UpdateCommand>("Update"),
      newtype_alt<VerifyCommand>("Verify"));
}

// Reads a whole file's YAML tree: a sequence of command records, in file order. The first
// element that no form reads fails with "data did not match any variant of untagged enum
// CommandsHelper"; a tree that is not a sequence with the reader's type error. Each element is
// released as soon as it is read, so that the tree and the commands are not held whole at once.
CliResult<std::vector<Commands>> read_commands(YamlNode tree);

// Reads a command file's text one element at a time and hands each command to `take` as soon
// as it is read, in file order, until `take` answers false. The rest of the text is read all
// the same and its faults come first, as if the whole tree were read before any command: a
// fault of the text anywhere (YAML, the reader's limits, a top level that is not a sequence),
// then the first element that no form reads. Only the element being read is held.
CliResult<void> read_commands(std::string_view text, const std::function<bool(Commands)>& take);

// The command in the one-line debug layout: `Run { file: "a.yaml", dry_run: false, cmd: Batch }`.
std::string one_line_form(const Commands& command);

// What a dry run prints for one command: in a migration "\ncreating: ", "\nupdating: " or
// "\ndeleting: ", in a batch "\tgetting: " or "\tfinding: ", then the family's subcommand in the
// multi-line debug layout and a line end. Other commands are refused with "non CUD command in
// batch " or "non Get/Find/Query command in batch " and the whole command's one-line form.
CliResult<std::string> dry_run_entry(const Commands& command, bool migration);

// The refusal of a command that the kind of file does not hold.
CliError not_in_batch(const Commands& command);
CliError not_in_migration(const Commands& command);

}  // namespace qel::cli
