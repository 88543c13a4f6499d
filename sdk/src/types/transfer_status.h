#pragma once

#include <cstdint>

#include "sdk/src/error/qel_error.h"
#include "sdk/src/format/describe.h"

namespace qel {

// Where a transfer stands; printed by name.
enum class TransferStatus : std::uint8_t { Pending, Accepted, Rejected, Expired };

// The status of a wire transfer state (also a commit's new state): 0 Accepted, 1 Rejected,
// 2 Pending, 3 Expired, 4 (unspecified) Accepted; any other number is InvalidTransaction.
Result<TransferStatus> transfer_status_from_wire(int state);

constexpr auto describe(Tag<TransferStatus>) {
  return choice("TransferStatus", unit("Pending", TransferStatus::Pending),
                unit("Accepted", TransferStatus::Accepted),
                unit("Rejected", TransferStatus::Rejected),
                unit("Expired", TransferStatus::Expired));
}

}  // namespace qel
