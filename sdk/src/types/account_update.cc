/*
 * Builds an AccountUpdate from a finalized transaction. It checks that the response, the request
 * and the data exist, and converts the timestamp. It then hands the request data and the
 * response's created-account bytes to AccountUpdateType::try_from.
 */
#include "sdk/src/types/account_update.h"

#include "sdk/src/types/timestamp.h"

namespace qel {

Result<AccountUpdate> AccountUpdate::try_from(sdk::FinalizedTransaction wire) {
  if (!wire.has_response()) return fail(QelError::invalid_transaction());
  if (!wire.has_request()) return fail(QelError::invalid_transaction());
  auto& request = *wire.mutable_request();
  auto& response = *wire.mutable_response();
  AccountUpdate update;
  update.context_id = HexBytes{std::move(*request.mutable_context_id())};
  // A bad timestamp fails here, before the data kind is checked, so its error comes ahead of a
  // missing data kind.
  auto timestamp = time_from_micros(response.timestamp());
  if (!timestamp) return fail(std::move(timestamp.error()));
  update.timestamp = *timestamp;
  // A data message that is present but has no kind set is refused like an absent one.
  if (!request.has_data() ||
      request.data().data_case() == sdk::transaction::TransactionData::DATA_NOT_SET) {
    return fail(QelError::invalid_transaction());
  }
  auto type = AccountUpdateType::try_from(std::move(*request.mutable_data()),
                                          std::move(*response.mutable_account_created()));
  if (!type) return fail(std::move(type.error()));
  update.update_type = std::move(*type);
  update.tx_id = response.tx_id();
  // Only the response's error field decides success; the update type is built for a failed
  // transaction too.
  update.success = !response.has_error();
  return update;
}

}  // namespace qel
