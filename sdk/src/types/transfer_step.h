#pragma once

#include <cstdint>
#include <vector>

#include <google/protobuf/any.pb.h>

#include "sdk/src/account/account_id.h"
#include "sdk/src/error/qel_error.h"
#include "sdk/src/types/as_metadata.h"
#include "sdk/src/format/describe.h"
#include "sdk/transaction/transaction.pb.h"

namespace qel {

// One movement of a transfer.
struct TransferStep {
  AccountId from;
  AccountId to;
  std::uint64_t amount = 0;
  std::vector<google::protobuf::Any> metadata;  // wire order; printed as descriptions

  // InvalidAccountId for the source (checked first), then for the target.
  static Result<TransferStep> try_from(sdk::transaction::TransferStep wire);

  friend bool operator==(const TransferStep& a, const TransferStep& b);
};

constexpr auto describe(Tag<TransferStep>) {
  return record("TransferStep", field("from", &TransferStep::from),
                field("to", &TransferStep::to), field("amount", &TransferStep::amount),
                field("metadata", &TransferStep::metadata));
}

}  // namespace qel
