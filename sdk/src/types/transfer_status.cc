/*
 * Maps the integer state of a wire transfer or commit to TransferStatus, rejecting numbers outside
 * the known states instead of defaulting them.
 */
#include "sdk/src/types/transfer_status.h"

namespace qel {

Result<TransferStatus> transfer_status_from_wire(int state) {
  switch (state) {
    case 0:
    case 4:
      return TransferStatus::Accepted;
    case 1:
      return TransferStatus::Rejected;
    case 2:
      return TransferStatus::Pending;
    case 3:
      return TransferStatus::Expired;
    default:
      return fail(QelError::invalid_transaction());
  }
}

}  // namespace qel
