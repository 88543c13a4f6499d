#pragma once

// The input of the expanded transfer records: a listed transfer with the looked-up account
// details of its steps. The transfer enhancement of the ledger client fills it.

#include <optional>
#include <vector>

#include "sdk/model/model.pb.h"
#include "sdk/transaction/transaction.pb.h"

namespace qel {

// The looked-up account details of one transfer step; paired with the transfer's wire steps by
// position. Not printed.
struct EnhancedTransferStep {
  std::optional<sdk::model::AccountInfo> from;         // the source account
  std::optional<sdk::model::AccountInfo> from_parent;  // its parent
  std::optional<sdk::model::AccountInfo> to;           // the target account
  std::optional<sdk::model::AccountInfo> to_parent;    // its parent
};

// A listed transfer with the account details of its steps, as the transfer enhancement fills it.
struct EnhancedTransfer {
  sdk::transaction::FinalizedTransfer transfer;
  std::vector<EnhancedTransferStep> enhanced_steps;  // one per wire step, same order
};

}  // namespace qel
