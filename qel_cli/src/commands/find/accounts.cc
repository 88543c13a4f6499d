/*
 * Builds the account-metadata page request from whichever filter option is set, and prints what
 * the ledger client lists for it. filter_from_options tests the options in a fixed order (name,
 * public name, owner, ISIN, DTI, issuer bank id) and uses the first one present. find obtains the
 * ledger client before the filter is built, so a missing filter is reported only after the client
 * exists.
 */
#include "qel_cli/src/commands/find/accounts.h"

#include "qel_cli/src/commands/find/print_found.h"
#include "qel_cli/src/context/context.h"
#include "sdk/src/qel_core_client.h"

namespace qel::cli::find::accounts {

CliResult<PageBuilder<NameOrOwnerFilter>> filter_from_options(const FindAccountArgs& args) {
  using F = NameOrOwnerFilter;
  if (args.name) return PageBuilder(F{F::Name{*args.name}});
  if (args.public_name) return PageBuilder(F{F::PublicName{*args.public_name}});
  // The filter carries the owner key's raw bytes, not its text form.
  if (args.owner) return PageBuilder(F{F::Owner{args.owner->bytes}});
  if (args.isin) return PageBuilder(F{F::Isin{*args.isin}});
  if (args.dti) return PageBuilder(F{F::Dti{*args.dti}});
  if (args.issuer_bank_id) return PageBuilder(F{F::IssuerBankId{*args.issuer_bank_id}});
  return cli_fail("missing filter");
}

CliResult<void> find(const FindAccountArgs& args, Context& context) {
  QelCoreClient& client = context.ledger_client();
  auto page = filter_from_options(args);
  if (!page) return tl::unexpected(std::move(page.error()));
  auto metadata = client.list_account_metadata(std::move(*page));
  if (!metadata) return tl::unexpected(std::move(metadata.error()));
  return print_found(*metadata, args.format);
}

}  // namespace qel::cli::find::accounts
