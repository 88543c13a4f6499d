#pragma once

// The `show` family: local answers that need neither the ledger nor the run's context.
//
//   qel show [-f FORMAT] account ID QUESTION [PARENT]   a question about an account id
//   qel show [-f FORMAT] contract PATH                  a contract file, in FORMAT

#include <string>
#include <variant>

#include "qel_cli/src/cli_error.h"
#include "qel_cli/src/commands/command_line.h"
#include "qel_cli/src/commands/declare.h"
#include "qel_cli/src/commands/show/account.h"
#include "sdk/src/format/describe.h"
#include "sdk/src/format/format.h"

namespace qel::cli {

// `show account`: the id text, checked only when the question runs, and the question.
struct ShowAccount {
  std::string id;
  show::Account cmd;
};
constexpr auto describe(Tag<ShowAccount>) {
  return record("Account", field("id", &ShowAccount::id), field("cmd", &ShowAccount::cmd));
}
constexpr auto command_line(Tag<ShowAccount>) {
  return command<ShowAccount>("account", "Show account details")
      .alias("a")
      .args(positional(&ShowAccount::id, "ID").help("Account Id"),
            subcommands(&ShowAccount::cmd));
}

// `show contract`: the path of a contract file.
struct ShowContract {
  std::string path;
};
constexpr auto describe(Tag<ShowContract>) {
  return record("Contract", field("path", &ShowContract::path));
}
constexpr auto command_line(Tag<ShowContract>) {
  return command<ShowContract>("contract", "Show contract details")
      .alias("c")
      .args(positional(&ShowContract::path, "PATH").help("file path").path());
}

using Show = std::variant<ShowAccount, ShowContract>;
constexpr auto describe(Tag<Show>) {
  return variant_choice<Show>("Show", struct_alt<ShowAccount>("account", "Account"),
                              struct_alt<ShowContract>("contract", "Contract"));
}

// Declares the subcommands of `show` on its command; compiled with the family.
ChoiceReader<Show> declare_command_line(Tag<Show>, CLI::App& app, GrammarScope& scope);

// Runs one `show` command; `format` is the show command's own option, which only the contract
// display reads. The contract is rendered whole before anything is printed.
CliResult<void> run(const Show& cmd, Format format);

}  // namespace qel::cli
