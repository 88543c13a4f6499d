#include "qel_cli/src/commands/create/transfer_plan.h"

#include <utility>

#include "protos/src/metadata.h"
#include "sdk/src/contract/contract_transfers.h"

namespace qel::cli {

CliResult<TransferPlan> build_transfer_plan(const AccountId& from, const AccountId& to,
                                            std::uint64_t amount, std::optional<std::string> memo,
                                            std::optional<sdk::metadata::Contract> contract,
                                            std::string context_id, bool no_commit) {
  // Only the length counts: an empty context id is no context id.
  if (contract && !context_id.empty()) {
    return cli_fail("Adding a contract to a transfer would override the provided context id");
  }
  if (contract) context_id = FinalizedContractExt::id(*contract);
  StepBuilder step = StepBuilder::new_(from, to, amount);
  if (memo) step.add_metadata(protos::any(protos::memo(*memo)));
  // The decoded record is packed again, so fields the file held that it does not know are gone.
  if (contract) step.add_metadata(protos::any(*contract));
  TransferBuilder builder;
  builder.step(std::move(step));
  return TransferPlan{Ctx<TransferBuilder>{std::move(builder), std::move(context_id)}, no_commit};
}

}  // namespace qel::cli
