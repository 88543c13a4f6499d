/*
 * Declares the arguments, record description and command-line definition of `find actions`, along
 * with the filter builder and the command entry point. The field defaults in FindActionArgs match
 * the option defaults given as text: an empty name, the tx-id range from 0 to the largest 64-bit
 * value, a limit of 20 and raw output. An account filter has no default, and when it is absent the
 * actions are selected by the run's context id.
 */
#pragma once

// `find actions`: the actions of an account, or of the run's context id.

#include <cstdint>
#include <optional>
#include <string>

#include "qel_cli/src/cli_error.h"
#include "qel_cli/src/commands/command_line.h"
#include "sdk/src/account/account_id.h"
#include "sdk/src/builders/txn_filter.h"
#include "sdk/src/format/format.h"

namespace qel::cli {
class Context;
}

namespace qel::cli::find {

struct FindActionArgs {
  std::string name;  // empty: any name
  std::uint64_t min_tx_id = 0;
  // All bits set, which is 18446744073709551615, the same value as the --max-tx-id default text.
  std::uint64_t max_tx_id = ~std::uint64_t{0};
  // Empty unless --account is given; actions_filter then falls back to the context id.
  std::optional<AccountId> account;
  std::uint64_t limit = 20;
  Format format = Format::Raw;
};
// Only `format` is marked defaulted; the other fields are described plainly.
constexpr auto describe(Tag<FindActionArgs>) {
  return record("FindActionArgs", field("name", &FindActionArgs::name),
                field("min_tx_id", &FindActionArgs::min_tx_id),
                field("max_tx_id", &FindActionArgs::max_tx_id),
                field("account", &FindActionArgs::account), field("limit", &FindActionArgs::limit),
                defaulted(field("format", &FindActionArgs::format)));
}
constexpr auto command_line(Tag<FindActionArgs>) {
  // The usage line wraps its command and the --account flag in ANSI bold-on and reset sequences.
  return command<FindActionArgs>("actions", "Find actions (either by context or ledger account)")
      .alias("ac")
      .usage("        \x1b[1mqel find actions\x1b[0m [OPTIONS] \x1b[1m--account\x1b[0m <ACCOUNT>")
      .args(option(&FindActionArgs::name, "--name")
                .short_name('n')
                .help("Action name")
                .default_value(""),
            option(&FindActionArgs::min_tx_id, "--min-tx-id")
                .short_name('m')
                .help("Set minimum tx id")
                .default_value("0"),
            option(&FindActionArgs::max_tx_id, "--max-tx-id")
                .short_name('x')
                .help("Set maximum tx id")
                .default_value("18446744073709551615"),
            option(&FindActionArgs::account, "--account")
                .short_name('a')
                .help("Set ledger account filter"),
            option(&FindActionArgs::limit, "--limit")
                .short_name('l')
                .help("Set limit")
                .default_value("20"),
            option(&FindActionArgs::format, "--format")
                .short_name('f')
                .help("Set output format (one of 'json', 'yaml', 'raw')")
                .default_value("raw"));
}

// The actions filter: the account when given, else `context_id`; the name, range and limit.
TxnFilter<ActionsFilter> actions_filter(const FindActionArgs& args, std::string context_id);

// Lists the actions in `format`.
CliResult<void> find(const FindActionArgs& args, Context& context);

}  // namespace qel::cli::find
