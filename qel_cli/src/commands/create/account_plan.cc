/*
 * Turns the account options into an account builder, paired with the given context id; a root
 * account must name its instrument, a child takes its parent's.
 */
#include "qel_cli/src/commands/create/account_plan.h"

#include <utility>

namespace qel::cli {

CliResult<Ctx<AccountBuilder>> build_account(const CreateLedgerAccountArgs& args,
                                             std::string context_id) {
  AccountBuilder builder;
  if (args.parent_account) {
    // A child holds its parent's instrument: the instrument options are not read.
    builder.parent(*args.parent_account);
  } else {
    // Code is checked before decimals, so a root given neither fails on the code.
    if (!args.code) return cli_fail("Instrument code missing");
    if (!args.decimals) return cli_fail("Instrument decimals missing");
    builder.instrument(*args.code, *args.decimals, args.description, args.display_code);
  }
  // An absent limit is passed as 0, exactly as an explicit 0 would be.
  builder.issuance(args.issuance)
      .frozen(args.frozen)
      .balance_limit(args.holding_limit.value_or(0))
      .issuance_limit(args.issuance_limit.value_or(0));
  return Ctx<AccountBuilder>{std::move(builder), std::move(context_id)};
}

}  // namespace qel::cli
