#pragma once

// The `observe` family: one of the ledger's live streams, each item printed on standard output
// as it arrives, until the stream ends (status 0) or fails (status 1).
//
//   qel observe accounts  [-i ID]... [--starting-from TX] [-f FORMAT]
//   qel observe actions -n NAME [-i ID]... [--starting-from TX] [-f FORMAT]
//   qel observe metrics   [-i ID]... [--starting-from TX] [-f FORMAT]
//   qel observe transfers [-i ID]... [--starting-from TX] [-f FORMAT]

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "qel_cli/src/cli_error.h"
#include "qel_cli/src/commands/command_line.h"
#include "qel_cli/src/commands/declare.h"
#include "sdk/src/account/account_id.h"
#include "sdk/src/format/describe.h"
#include "sdk/src/format/format.h"

namespace qel::cli {

class Context;

// The three streams observed through the same options.
enum class ObservedStream : std::uint8_t { Accounts, Metrics, Transfers };

// The options of `accounts`, `metrics` and `transfers`; `Stream` only keeps the three apart.
// Every field is required in a batch record (`starting_from` may be null).
template <ObservedStream Stream>
struct ObserveArgs {
  std::vector<AccountId> ids;  // in the order given, repeats kept
  std::optional<std::uint64_t> starting_from;
  Format format = Format::Raw;
};
template <ObservedStream Stream>
constexpr auto describe(Tag<ObserveArgs<Stream>>) {
  using A = ObserveArgs<Stream>;
  return record("ObserveArgs", field("ids", &A::ids), field("starting_from", &A::starting_from),
                field("format", &A::format));
}

// Name, hidden alias, help text and long help of each of the three, in ObservedStream order.
struct ObservedStreamCommand {
  std::string_view name;
  std::string_view alias;
  std::string_view about;
  std::string_view long_help{};
};
inline constexpr std::array<ObservedStreamCommand, 3> k_observed_stream_commands{{
    {"accounts", "a",
     "Observe *structural account changes* (creation, freeze/unfreeze, balance limits, "
     "instrument)"},
    {"metrics", "m", "Observe transaction metrics involving the provided issuance account IDs",
     "Metrics include transfer volume, number of transfers, transfer errors and accounts created "
     "since the last report. Refreshed approximately every 25 seconds."},
    {"transfers", "t", "Observe actual transfers involving the provided account IDs"},
}};

template <ObservedStream Stream>
constexpr auto command_line(Tag<ObserveArgs<Stream>>) {
  using A = ObserveArgs<Stream>;
  constexpr ObservedStreamCommand c = k_observed_stream_commands[static_cast<std::size_t>(Stream)];
  return command<A>(c.name, c.about)
      .alias(c.alias)
      .after_long_help(c.long_help)
      .args(option(&A::ids, "-i").value_name("IDS").help("Account IDs"),
            option(&A::starting_from, "--starting-from")
                .alias("--start")
                .alias("--sf")
                .alias("--from")
                .help("Transaction ID to start observing from"),
            option(&A::format, "--format")
                .short_name('f')
                .value_name("FORMAT")
                .help("output format")
                .default_value("raw"));
}

using ObserveAccounts = ObserveArgs<ObservedStream::Accounts>;
using ObserveMetrics = ObserveArgs<ObservedStream::Metrics>;
using ObserveTransfers = ObserveArgs<ObservedStream::Transfers>;

// `observe actions`: the actions of one name.
struct ObserveActions {
  std::string name;
  std::vector<AccountId> ids;
  std::optional<std::uint64_t> starting_from;
  Format format = Format::Raw;
};
constexpr auto describe(Tag<ObserveActions>) {
  return record("Actions", field("name", &ObserveActions::name),
                field("ids", &ObserveActions::ids),
                field("starting_from", &ObserveActions::starting_from),
                field("format", &ObserveActions::format));
}
constexpr auto command_line(Tag<ObserveActions>) {
  return command<ObserveActions>("actions", "Observe actions for the provided account IDs")
      .alias("ac")
      .args(option(&ObserveActions::name, "--name").short_name('n').help("Name of the action"),
            option(&ObserveActions::ids, "--ids")
                .short_name('i')
                .help("Account IDs (a '-i <ID>' for each account ID to observe)"),
            option(&ObserveActions::starting_from, "--starting-from")
                .help("Transaction ID to start observing from"),
            option(&ObserveActions::format, "--format")
                .short_name('f')
                .value_name("FORMAT")
                .help("Set output format (one of 'json', 'yaml', 'raw')")
                .default_value("raw"));
}

// The parsed `observe` command, in the order of help.
using Observe = std::variant<ObserveAccounts, ObserveActions, ObserveMetrics, ObserveTransfers>;
constexpr auto describe(Tag<Observe>) {
  return variant_choice<Observe>("Observe", newtype_alt<ObserveAccounts>("accounts", "Accounts"),
                                 struct_alt<ObserveActions>("actions", "Actions"),
                                 newtype_alt<ObserveMetrics>("metrics", "Metrics"),
                                 newtype_alt<ObserveTransfers>("transfers", "Transfers"));
}

// Declares the subcommands of `observe` on its command; compiled with the family.
ChoiceReader<Observe> declare_command_line(Tag<Observe>, CLI::App& app, GrammarScope& scope);

// Follows one stream, printing each item (a whole list as one document) in the record's
// format. Ends with success when the stream ends, and with the error of a failed request, an
// error item or a failed print; nothing else is written.
CliResult<void> run(const Observe& cmd, Context& context);

}  // namespace qel::cli
