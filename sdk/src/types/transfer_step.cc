/*
 * Converts a wire transfer step into a TransferStep with checked account ids and its metadata
 * moved over, and compares steps field by field.
 */
#include "sdk/src/types/transfer_step.h"

namespace qel {

Result<TransferStep> TransferStep::try_from(sdk::transaction::TransferStep wire) {
  auto from = AccountId::try_from_be_slice(wire.from_account_id());
  if (!from) return fail(from.error());
  auto to = AccountId::try_from_be_slice(wire.to_account_id());
  if (!to) return fail(to.error());
  TransferStep step;
  step.from = *from;
  step.to = *to;
  step.amount = wire.amount();
  step.metadata.reserve(static_cast<std::size_t>(wire.metadata_size()));
  for (auto& item : *wire.mutable_metadata()) step.metadata.push_back(std::move(item));
  return step;
}

bool operator==(const TransferStep& a, const TransferStep& b) {
  if (a.from != b.from || a.to != b.to || a.amount != b.amount ||
      a.metadata.size() != b.metadata.size()) {
    return false;
  }
  // Protobuf messages have no operator==, so metadata items are compared by type URL and
  // serialized value. The same payload packed under different URLs counts as unequal.
  for (std::size_t i = 0; i < a.metadata.size(); ++i) {
    if (a.metadata[i].type_url() != b.metadata[i].type_url() ||
        a.metadata[i].value() != b.metadata[i].value()) {
      return false;
    }
  }
  return true;
}

}  // namespace qel
