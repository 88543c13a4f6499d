#pragma once

// `find account-sets`: account sets by name or by owner.

#include <optional>
#include <string>

#include "qel_cli/src/cli_error.h"
#include "qel_cli/src/commands/command_line.h"
#include "sdk/src/builders/page_builder.h"
#include "sdk/src/format/format.h"

namespace qel::cli {
class Context;
}

namespace qel::cli::find::account_sets {

struct FindAccountSetArgs {
  std::optional<std::string> name;
  std::optional<std::string> owner;  // standard base64, decoded only when it is the filter
  Format format = Format::Raw;
};
constexpr auto describe(Tag<FindAccountSetArgs>) {
  return record("FindAccountSetArgs", field("name", &FindAccountSetArgs::name),
                field("owner", &FindAccountSetArgs::owner),
                defaulted(field("format", &FindAccountSetArgs::format)));
}
constexpr auto command_line(Tag<FindAccountSetArgs>) {
  return command<FindAccountSetArgs>("account-sets", "Find account set record(s)")
      .alias("as")
      .args(option(&FindAccountSetArgs::name, "--name")
                .short_name('n')
                .help("Set name filter")
                .conflicts_with("--owner"),
            option(&FindAccountSetArgs::owner, "--owner")
                .short_name('o')
                .help("Set owner filter")
                .conflicts_with("--name"),
            option(&FindAccountSetArgs::format, "--format")
                .short_name('f')
                .help("Set output format (one of 'json', 'yaml', 'raw')")
                .default_value("raw"));
}

// The page request by name, else by the owner's decoded key bytes (the decoder's error when
// they do not decode), else "missing filter"; no limit, no last id.
CliResult<PageBuilder<NameOrOwnerFilter>> filter_from_options(const FindAccountSetArgs& args);

// Lists the matching account sets; the filter is chosen before the ledger client is built.
CliResult<void> find(const FindAccountSetArgs& args, Context& context);

}  // namespace qel::cli::find::account_sets
