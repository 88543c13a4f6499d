// `redeem token`: a redeemable-token file sent to the ledger.

#include "protos/src/codec.h"
#include "qel_cli/src/commands/record_reader.h"
#include "qel_cli/src/commands/token/token.h"
#include "qel_cli/src/context/context.h"
#include "qel_cli/src/utils/bounded_read.h"
#include "qel_cli/src/utils/secure_read_file.h"
#include "sdk/src/qel_core_client.h"

namespace qel::cli {

ChoiceReader<Redeem> declare_command_line(Tag<Redeem>, CLI::App& app, GrammarScope& scope) {
  return declare_choice<Redeem>(app, scope);
}

CliResult<void> run(const Redeem& redeem, Context& context) {
  const RedeemToken& cmd = std::get<RedeemToken>(redeem);
  auto bytes = secure_read_file(cmd.token, k_token_file_bound);
  if (!bytes) return tl::unexpected(std::move(bytes.error()));
  auto token = protos::decode<sdk::transaction::RedeemableToken>(*bytes);
  if (!token) return cli_fail("invalid token file: " + cmd.token);
  // A redemption carries no context id, whatever the run was given.
  auto redeemed = context.ledger_client().redeem_token(std::move(*token), cmd.account, "");
  if (!redeemed) return tl::unexpected(CliError(std::move(redeemed.error())));
  return {};
}

}  // namespace qel::cli
