#pragma once

#include <cstdint>

#include "sdk/api.pb.h"
#include "sdk/src/error/qel_error.h"
#include "sdk/src/types/account_update_type.h"
#include "sdk/src/format/describe.h"
#include "sdk/src/types/hex_bytes.h"
#include "sdk/src/format/write_value.h"

namespace qel {

// One committed transaction that changed an account, as the account-observation stream shows it.
struct AccountUpdate {
  std::uint64_t tx_id = 0;
  HexBytes context_id;
  bool success = false;  // the response carried no error
  TimePoint timestamp;
  AccountUpdateType update_type;

  // InvalidTransaction without a response, a request or a data kind (in that order); then the
  // update type's own failure.
  static Result<AccountUpdate> try_from(sdk::FinalizedTransaction wire);

  friend bool operator==(const AccountUpdate&, const AccountUpdate&) = default;
};

constexpr auto describe(Tag<AccountUpdate>) {
  return record("AccountUpdate", field("tx_id", &AccountUpdate::tx_id),
                field("context_id", &AccountUpdate::context_id),
                field("success", &AccountUpdate::success),
                field("timestamp", &AccountUpdate::timestamp),
                field("update_type", &AccountUpdate::update_type));
}

}  // namespace qel
