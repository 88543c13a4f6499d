#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sdk/src/account/account_id.h"
#include "sdk/src/error/qel_error.h"
#include "sdk/src/format/describe.h"
#include "sdk/src/format/write_value.h"
#include "sdk/src/types/enhanced_transfer.h"
#include "sdk/src/types/transfer_status.h"

namespace qel {

// An account as shown inside an expanded step.
struct ExpandedAccount {
  AccountId id;
  std::string public_name;
  std::string profile_image_url;
  std::string code;  // the instrument code, not the display code
  std::uint32_t decimals = 0;

  friend bool operator==(const ExpandedAccount&, const ExpandedAccount&) = default;
};

// A step with its accounts' details; the step's metadata is not part of it.
struct ExpandedTransferStep {
  ExpandedAccount from;
  ExpandedAccount to;
  std::uint64_t amount = 0;

  // InvalidTransaction when the source's or the target's details are missing (in that order),
  // then InvalidAccountId for either details' account id. The wire step gives only the amount.
  static Result<ExpandedTransferStep> try_from(EnhancedTransferStep enhanced,
                                               const sdk::transaction::TransferStep& wire);

  friend bool operator==(const ExpandedTransferStep&, const ExpandedTransferStep&) = default;
};

// A transfer whose steps show their accounts' details. Unlike Transfer, its context id prints
// as a list of byte values.
struct ExpandedTransfer {
  std::uint64_t tx_id = 0;
  std::vector<std::uint8_t> context_id;
  TimePoint timestamp;
  std::vector<ExpandedTransferStep> steps;
  bool success = false;
  TransferStatus status = TransferStatus::Accepted;

  // Pairs the enhanced steps with the wire steps up to the shorter list; the first failing
  // step, then a state outside 0 to 4 (InvalidTransaction), is the result.
  static Result<ExpandedTransfer> try_from(EnhancedTransfer enhanced);

  friend bool operator==(const ExpandedTransfer&, const ExpandedTransfer&) = default;
};

constexpr auto describe(Tag<ExpandedAccount>) {
  return record("ExpandedAccount", field("id", &ExpandedAccount::id),
                field("public_name", &ExpandedAccount::public_name),
                field("profile_image_url", &ExpandedAccount::profile_image_url),
                field("code", &ExpandedAccount::code),
                field("decimals", &ExpandedAccount::decimals));
}

constexpr auto describe(Tag<ExpandedTransferStep>) {
  return record("ExpandedTransferStep", field("from", &ExpandedTransferStep::from),
                field("to", &ExpandedTransferStep::to),
                field("amount", &ExpandedTransferStep::amount));
}

constexpr auto describe(Tag<ExpandedTransfer>) {
  return record("ExpandedTransfer", field("tx_id", &ExpandedTransfer::tx_id),
                field("context_id", &ExpandedTransfer::context_id),
                field("timestamp", &ExpandedTransfer::timestamp),
                field("steps", &ExpandedTransfer::steps),
                field("success", &ExpandedTransfer::success),
                field("status", &ExpandedTransfer::status));
}

}  // namespace qel
