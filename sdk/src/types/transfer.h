#pragma once

#include <cstdint>
#include <vector>

#include "sdk/api.pb.h"
#include "sdk/src/error/qel_error.h"
#include "sdk/src/format/describe.h"
#include "sdk/src/types/hex_bytes.h"
#include "sdk/src/types/transfer_status.h"
#include "sdk/src/types/transfer_step.h"
#include "sdk/src/format/write_value.h"
#include "sdk/transaction/transaction.pb.h"

namespace qel {

// A value transfer as listed, fetched or observed.
struct Transfer {
  std::uint64_t tx_id = 0;
  HexBytes context_id;
  TimePoint timestamp;
  std::vector<TransferStep> steps;
  bool success = false;  // the ledger recorded no error
  TransferStatus status = TransferStatus::Accepted;

  // From a listed transfer: the steps' failure first, then InvalidTransaction for a state
  // outside 0 to 4.
  static Result<Transfer> try_from(sdk::transaction::FinalizedTransfer wire);
  // From a committed transaction of a transfer-like kind (transfer, initiate_transfer,
  // commit_transfer, create_token, redeem_token, redeem_locks_for_cycle); InvalidTransaction
  // for a missing part or any other kind.
  static Result<Transfer> try_from(sdk::FinalizedTransaction wire);

  friend bool operator==(const Transfer&, const Transfer&) = default;
};

constexpr auto describe(Tag<Transfer>) {
  return record("Transfer", field("tx_id", &Transfer::tx_id),
                field("context_id", &Transfer::context_id),
                field("timestamp", &Transfer::timestamp), field("steps", &Transfer::steps),
                field("success", &Transfer::success), field("status", &Transfer::status));
}

}  // namespace qel
