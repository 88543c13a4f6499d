#pragma once

// `find accounts`: ledger accounts whose metadata matches one filter.

#include <optional>
#include <string>

#include "qel_cli/src/cli_error.h"
#include "qel_cli/src/commands/command_line.h"
#include "sdk/src/builders/page_builder.h"
#include "sdk/src/collections/public_key.h"
#include "sdk/src/format/format.h"

namespace qel::cli {
class Context;
}

namespace qel::cli::find::ledger_accounts {

struct FindAccountArgs {
  std::optional<std::string> name;
  std::optional<PublicKey> owner;
  std::optional<std::string> issuer_bank_id;
  Format format = Format::Raw;
};
constexpr auto describe(Tag<FindAccountArgs>) {
  return record("FindAccountArgs", field("name", &FindAccountArgs::name),
                field("owner", &FindAccountArgs::owner),
                field("issuer_bank_id", &FindAccountArgs::issuer_bank_id),
                defaulted(field("format", &FindAccountArgs::format)));
}
constexpr auto command_line(Tag<FindAccountArgs>) {
  return command<FindAccountArgs>("accounts", "Find ledger account record(s)")
      .alias("l")
      .alias("la")
      .args(option(&FindAccountArgs::name, "--name")
                .short_name('n')
                .help("Set name filter")
                .conflicts_with("--owner")
                .conflicts_with("--issuer-bank-id"),
            option(&FindAccountArgs::owner, "--owner")
                .short_name('o')
                .help("Set owner filter")
                .conflicts_with("--name")
                .conflicts_with("--issuer-bank-id"),
            option(&FindAccountArgs::issuer_bank_id, "--issuer-bank-id")
                .short_name('i')
                .help("Set issuer_bank_id filter")
                .conflicts_with("--name")
                .conflicts_with("--owner"),
            option(&FindAccountArgs::format, "--format")
                .short_name('f')
                .help("Set output format (one of 'json', 'yaml', 'raw')")
                .default_value("raw"));
}

// The page request of the first given of name, owner and issuer bank id (no limit, no last
// id); "missing filter" when none is given.
CliResult<PageBuilder<NameOrOwnerFilter>> filter_from_options(const FindAccountArgs& args);

// Lists the matching ledger accounts in `format`. The ledger client comes first, so that a
// missing server address is reported before a missing filter.
CliResult<void> find(const FindAccountArgs& args, Context& context);

}  // namespace qel::cli::find::ledger_accounts
