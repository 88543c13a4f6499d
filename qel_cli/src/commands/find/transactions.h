#pragma once

// `find transactions`: an account's transactions in groups, or the run's context's
// transactions.

#include <cstdint>
#include <optional>

#include "qel_cli/src/cli_error.h"
#include "qel_cli/src/commands/command_line.h"
#include "sdk/src/account/account_id.h"
#include "sdk/src/format/format.h"

namespace qel::cli {
class Context;
}

namespace qel::cli::find {

struct FindTransactionArgs {
  std::uint64_t min_tx_id = 0;
  std::uint64_t max_tx_id = ~std::uint64_t{0};
  std::uint64_t limit = 20;  // with an account: the number of groups
  std::optional<AccountId> account;
  Format format = Format::Raw;
};
constexpr auto describe(Tag<FindTransactionArgs>) {
  return record("FindTransactionArgs", field("min_tx_id", &FindTransactionArgs::min_tx_id),
                field("max_tx_id", &FindTransactionArgs::max_tx_id),
                field("limit", &FindTransactionArgs::limit),
                field("account", &FindTransactionArgs::account),
                defaulted(field("format", &FindTransactionArgs::format)));
}
constexpr auto command_line(Tag<FindTransactionArgs>) {
  return command<FindTransactionArgs>("transactions", "Find transactions within a context")
      .alias("txns")
      .args(option(&FindTransactionArgs::min_tx_id, "--min-tx-id")
                .short_name('m')
                .help("Set minimum tx id")
                .default_value("0"),
            option(&FindTransactionArgs::max_tx_id, "--max-tx-id")
                .short_name('x')
                .help("Set maximum tx id")
                .default_value("18446744073709551615"),
            option(&FindTransactionArgs::limit, "--limit")
                .short_name('l')
                .help("Set limit")
                .default_value("20"),
            option(&FindTransactionArgs::account, "--account")
                .short_name('a')
                .help("Set group filter"),
            option(&FindTransactionArgs::format, "--format")
                .short_name('f')
                .help("Set output format (one of 'json', 'yaml', 'raw')")
                .default_value("raw"));
}

// With an account: its transactions grouped, at most `limit` groups in the range, printed as
// a list of lists. Without: the transactions of the run's context id in the range, at most
// `limit` of them.
CliResult<void> find(const FindTransactionArgs& args, Context& context);

}  // namespace qel::cli::find
