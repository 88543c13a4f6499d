#pragma once

// The `invoke` family: one signed transaction that asks the ledger to run a registered action.
//
//   qel invoke action --name NAME --from ACCOUNT [--to ACCOUNT] [--payload TEXT | --file PATH]
//
// Without --payload and --file the payload is one line of standard input, its line end kept
// (at most 16 MiB).

#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "qel_cli/src/cli_error.h"
#include "qel_cli/src/commands/command_line.h"
#include "qel_cli/src/commands/declare.h"
#include "sdk/src/account/account_id.h"
#include "sdk/src/format/describe.h"

namespace qel::cli {

class Context;

// `invoke action`.
struct InvokeAction {
  std::string name;
  AccountId from;
  std::optional<AccountId> to;  // absent: any account may see the action
  std::optional<std::string> payload;
  std::optional<std::string> file;
};
constexpr auto describe(Tag<InvokeAction>) {
  return record("Action", field("name", &InvokeAction::name), field("from", &InvokeAction::from),
                field("to", &InvokeAction::to), field("payload", &InvokeAction::payload),
                field("file", &InvokeAction::file));
}
constexpr auto command_line(Tag<InvokeAction>) {
  return command<InvokeAction>("action", "Invokes a registered action")
      .alias("a")
      // The usage line is written out, names in bold; it shows `--to` as if it were required.
      .usage("                    \x1b[1mqel invoke action\x1b[0m [OPTIONS] \x1b[1m--name\x1b[0m "
             "<NAME> \x1b[1m--from\x1b[0m <FROM> \x1b[1m--to\x1b[0m <TO>\n",
             12)
      .args(option(&InvokeAction::name, "--name")
                .short_name('n')
                .help("Name of the registered action"),
            option(&InvokeAction::from, "--from").help("Account ID invoking the action"),
            option(&InvokeAction::to, "--to").short_name('t').help("Target account ID"),
            option(&InvokeAction::payload, "--payload")
                .alias("--pl")
                .alias("--body")
                .conflicts_with("--file")
                .help("Opaque payload. Interpreted as raw string"),
            option(&InvokeAction::file, "--file")
                .short_name('f')
                .conflicts_with("--payload")
                .help("Read payload from file")
                .path());
}

using Invoke = std::variant<InvokeAction>;
constexpr auto describe(Tag<Invoke>) {
  return variant_choice<Invoke>("Invoke", struct_alt<InvokeAction>("action", "Action"));
}

// Declares the subcommands of `invoke` on its command; compiled with the family.
ChoiceReader<Invoke> declare_command_line(Tag<Invoke>, CLI::App& app, GrammarScope& scope);

// Sends the action and writes "Invoked action {name} in txId {id}" on standard error.
CliResult<void> run(const Invoke& cmd, Context& context);

}  // namespace qel::cli
