/*
 * Builds the account-set page request from the command-line options and prints what the ledger
 * client lists for it. filter_from_options prefers the name over the owner, and the owner string
 * is base64-decoded only when it is the chosen filter. find builds this request first, then asks
 * the context for the ledger client, and passes the listed sets to print_found in the chosen
 * format.
 */
#include "qel_cli/src/commands/find/account_sets.h"

#include "qel_cli/src/commands/find/print_found.h"
#include "qel_cli/src/context/context.h"
#include "sdk/src/qel_core_client.h"
#include "codecs/src/base64.h"

namespace qel::cli::find::account_sets {

CliResult<PageBuilder<NameOrOwnerFilter>> filter_from_options(const FindAccountSetArgs& args) {
  if (args.name) return PageBuilder(NameOrOwnerFilter{NameOrOwnerFilter::Name{*args.name}});
  if (args.owner) {
    auto key = decode_base64(*args.owner);
    // A string that does not decode returns the decoder's error as it is, and no request is built.
    if (!key) return tl::unexpected(std::move(key.error()));
    return PageBuilder(NameOrOwnerFilter{NameOrOwnerFilter::Owner{std::move(*key)}});
  }
  return cli_fail("missing filter");
}

CliResult<void> find(const FindAccountSetArgs& args, Context& context) {
  auto page = filter_from_options(args);
  if (!page) return tl::unexpected(std::move(page.error()));
  auto sets = context.ledger_client().list_account_sets(std::move(*page));
  if (!sets) return tl::unexpected(std::move(sets.error()));
  return print_found(*sets, args.format);
}

}  // namespace qel::cli::find::account_sets
