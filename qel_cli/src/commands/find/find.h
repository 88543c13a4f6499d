#pragma once

// The `find` family: one search per run, its result list on standard output, nothing on
// standard error.
//
//   qel find accounts|account-metadata|account-sets [FILTER] [-f FORMAT]
//   qel find actions|transactions|transfers [...]          transaction-range searches
//   qel find banks|roles|role-bindings [FILTER] [-f FORMAT] document searches
//   qel find balances [-f FORMAT] < ids                    the balances of piped account ids
//   qel find directory-entries alias|ledger                the directory service

#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "qel_cli/src/cli_error.h"
#include "qel_cli/src/commands/command_line.h"
#include "qel_cli/src/commands/declare.h"
#include "qel_cli/src/commands/find/account_sets.h"
#include "qel_cli/src/commands/find/accounts.h"
#include "qel_cli/src/commands/find/actions.h"
#include "qel_cli/src/commands/find/directory_entry.h"
#include "qel_cli/src/commands/find/ledger_accounts.h"
#include "qel_cli/src/commands/find/transactions.h"
#include "qel_cli/src/commands/find/transfers.h"
#include "sdk/src/format/describe.h"
#include "sdk/src/format/format.h"

namespace qel::cli {

class Context;

namespace find {

// Label pairs as given, key first; absent when no label was given.
using LabelPairs = std::optional<std::vector<std::pair<std::string, std::string>>>;

// `find balances`: the format of both the ids read and the balances printed.
struct FindBalances {
  Format format = Format::Raw;  // a batch record without it; the command line says csv
};
constexpr auto describe(Tag<FindBalances>) {
  return record("Balances", defaulted(field("format", &FindBalances::format)));
}
constexpr auto command_line(Tag<FindBalances>) {
  return command<FindBalances>(
             "balances",
             "List balances based on a list of accounts ids piped to stdin in the given format")
      .alias("ab")
      .alias("bal")
      .args(option(&FindBalances::format, "--format").short_name('f').default_value("csv"));
}

// `find banks`: every bank of the first page.
struct FindBanks {
  Format format = Format::Raw;
};
constexpr auto describe(Tag<FindBanks>) {
  return record("Banks", defaulted(field("format", &FindBanks::format)));
}
constexpr auto command_line(Tag<FindBanks>) {
  return command<FindBanks>("banks", "Find banks")
      .alias("b")
      .args(option(&FindBanks::format, "--format").short_name('f').default_value("raw"));
}

// `find directory-entries`: a search of the directory service.
struct FindDirectoryEntries {
  DirEntry cmd;
};
constexpr auto describe(Tag<FindDirectoryEntries>) {
  return record("DirectoryEntries", field("cmd", &FindDirectoryEntries::cmd));
}
constexpr auto command_line(Tag<FindDirectoryEntries>) {
  return command<FindDirectoryEntries>(
             "directory-entries",
             "Find a directory entry (first requires keycloak auth. See `qel auth`)")
      .alias("d")
      .args(subcommands(&FindDirectoryEntries::cmd));
}

// `find roles`: by the first given of name, description, instance id and labels.
struct FindRoles {
  std::optional<std::string> name;
  std::optional<std::string> description;
  std::optional<std::string> instance;  // a UUID, hex or base64; read when the search runs
  LabelPairs labels;
  Format format = Format::Raw;
};
constexpr auto describe(Tag<FindRoles>) {
  return record("Roles", field("name", &FindRoles::name),
                field("description", &FindRoles::description),
                field("instance", &FindRoles::instance), field("labels", &FindRoles::labels),
                defaulted(field("format", &FindRoles::format)));
}

// On the command line exactly one filter of a document search is given: each excludes the
// other three and is required unless one of them is given.
template <class O>
constexpr O one_filter_of(O option, std::string_view self, std::string_view third) {
  for (std::string_view other : {std::string_view("--name"), std::string_view("--description"),
                                 third, std::string_view("--labels")}) {
    if (other != self) option = option.conflicts_with(other).required_unless(other);
  }
  return option;
}

constexpr auto command_line(Tag<FindRoles>) {
  return command<FindRoles>("roles", "Find role record(s)")
      .alias("r")
      .args(one_filter_of(
                option(&FindRoles::name, "--name").short_name('n').help("Set name filter"),
                "--name", "--instance"),
            one_filter_of(option(&FindRoles::description, "--description")
                              .short_name('d')
                              .help("Set description filter"),
                          "--description", "--instance"),
            one_filter_of(option(&FindRoles::instance, "--instance")
                              .help("Set instance id filter (base64)"),
                          "--instance", "--instance"),
            one_filter_of(option(&FindRoles::labels, "--labels")
                              .short_name('l')
                              .help("Set labels filter (e.g. `-l label_1=value_1 -l "
                                    "label_2=value_2`)"),
                          "--labels", "--instance"),
            option(&FindRoles::format, "--format")
                .short_name('f')
                .help("Set output format (one of 'json', 'yaml', 'raw')")
                .default_value("raw"));
}

// `find role-bindings`: by the first given of name, description, subject and labels.
struct FindRoleBindings {
  std::optional<std::string> name;
  std::optional<std::string> description;
  std::optional<std::string> subject;  // a public key in standard base64
  LabelPairs labels;
  Format format = Format::Raw;  // required in a batch record
};
constexpr auto describe(Tag<FindRoleBindings>) {
  return record("RoleBindings", field("name", &FindRoleBindings::name),
                field("description", &FindRoleBindings::description),
                field("subject", &FindRoleBindings::subject),
                field("labels", &FindRoleBindings::labels),
                field("format", &FindRoleBindings::format));
}
constexpr auto command_line(Tag<FindRoleBindings>) {
  return command<FindRoleBindings>("role-bindings", "Find role binding record(s)")
      .alias("rb")
      .args(one_filter_of(
                option(&FindRoleBindings::name, "--name").short_name('n').help("Set name filter"),
                "--name", "--subject"),
            one_filter_of(option(&FindRoleBindings::description, "--description")
                              .short_name('d')
                              .help("Set description filter"),
                          "--description", "--subject"),
            one_filter_of(option(&FindRoleBindings::subject, "--subject")
                              .help("Set subject filter (public key, base64)"),
                          "--subject", "--subject"),
            one_filter_of(option(&FindRoleBindings::labels, "--labels")
                              .short_name('l')
                              .help("Set labels filter (e.g. `-l label_1=value_1 -l "
                                    "label_2=value_2`)"),
                          "--labels", "--subject"),
            option(&FindRoleBindings::format, "--format")
                .short_name('f')
                .help("Set output format (one of 'json', 'yaml', 'raw')")
                .default_value("raw"));
}

// The bytes of an instance-id filter: the trimmed text as a UUID, else as hex (after a
// lower-case "0x"), else as standard base64; otherwise "invalid instance id '{text}': expected
// uuid, hex, or base64 ({the base64 decoder's reason})".
CliResult<std::string> parse_instance_id(std::string_view text);

// The document searches.
CliResult<void> find(const FindBanks& args, Context& context);
CliResult<void> find(const FindRoles& args, Context& context);
CliResult<void> find(const FindRoleBindings& args, Context& context);

// The parsed `find` command, in the order of help and of batch-file indexes.
using Find = std::variant<ledger_accounts::FindAccountArgs, accounts::FindAccountArgs,
                          account_sets::FindAccountSetArgs, FindActionArgs, FindBalances, FindBanks,
                          FindDirectoryEntries, FindRoles, FindRoleBindings, FindTransactionArgs,
                          FindTransferArgs>;
// Beside the alternatives, where lookup by argument finds it.
constexpr auto describe(Tag<Find>) {
  return variant_choice<Find>(
      "Find", newtype_alt<ledger_accounts::FindAccountArgs>("accounts", "Accounts"),
      newtype_alt<accounts::FindAccountArgs>("accountMetadata", "AccountMetadata"),
      newtype_alt<account_sets::FindAccountSetArgs>("accountSets", "AccountSets"),
      newtype_alt<FindActionArgs>("actions", "Actions"),
      struct_alt<FindBalances>("balances", "Balances"), struct_alt<FindBanks>("banks", "Banks"),
      struct_alt<FindDirectoryEntries>("directoryEntries", "DirectoryEntries"),
      struct_alt<FindRoles>("roles", "Roles"),
      struct_alt<FindRoleBindings>("roleBindings", "RoleBindings"),
      newtype_alt<FindTransactionArgs>("transactions", "Transactions"),
      newtype_alt<FindTransferArgs>("transfers", "Transfers"));
}

// Declares the subcommands of `find` on its command; compiled with the family.
ChoiceReader<Find> declare_command_line(Tag<Find>, CLI::App& app, GrammarScope& scope);

}  // namespace find

using find::Find;

// Runs one search (from the command line or a batch file) and prints its list; the first
// failure is returned unchanged.
CliResult<void> run(const Find& cmd, Context& context);

}  // namespace qel::cli
