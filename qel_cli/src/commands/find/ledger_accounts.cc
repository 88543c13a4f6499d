/*
 * Builds a single-filter page request from the parsed options and prints the ledger accounts that
 * the client lists for it. The request comes from filter_from_options, and its failure ends the
 * command before any listing is made.
 */
#include "qel_cli/src/commands/find/ledger_accounts.h"

#include "qel_cli/src/commands/find/print_found.h"
#include "qel_cli/src/context/context.h"
#include "sdk/src/qel_core_client.h"

namespace qel::cli::find::ledger_accounts {

CliResult<PageBuilder<NameOrOwnerFilter>> filter_from_options(const FindAccountArgs& args) {
  if (args.name) return PageBuilder(NameOrOwnerFilter{NameOrOwnerFilter::Name{*args.name}});
  // The filter takes the owner's raw key bytes rather than the PublicKey value.
  if (args.owner) return PageBuilder(NameOrOwnerFilter{NameOrOwnerFilter::Owner{args.owner->bytes}});
  if (args.issuer_bank_id) {
    return PageBuilder(NameOrOwnerFilter{NameOrOwnerFilter::IssuerBankId{*args.issuer_bank_id}});
  }
  return cli_fail("missing filter");
}

CliResult<void> find(const FindAccountArgs& args, Context& context) {
  QelCoreClient& client = context.ledger_client();
  auto page = filter_from_options(args);
  if (!page) return tl::unexpected(std::move(page.error()));
  auto accounts = client.list_accounts(std::move(*page));
  if (!accounts) return tl::unexpected(std::move(accounts.error()));
  return print_found(*accounts, args.format);
}

}  // namespace qel::cli::find::ledger_accounts
