#pragma once

#include <cstdint>
#include <vector>

#include <google/protobuf/any.pb.h>

#include "sdk/src/account/account_id.h"
#include "sdk/transaction/transaction.pb.h"

namespace qel {

// One step of a transfer to create.
struct StepBuilder {
  AccountId from;
  AccountId to;
  std::uint64_t amount = 0;
  std::vector<google::protobuf::Any> metadata;  // in the order they appear in the step

  // A step with no metadata.
  static StepBuilder new_(const AccountId& from, const AccountId& to, std::uint64_t amount);
  // Appends one metadata item at the end.
  StepBuilder& add_metadata(google::protobuf::Any item);
};

// The steps of a transfer to create, in order; a new builder has none.
struct TransferBuilder {
  std::vector<StepBuilder> steps;

  // Appends the step at the end.
  TransferBuilder& step(StepBuilder step);
};

// One wire step per builder step, in order: the ids as their 16 bytes, the amount, the metadata
// moved in order. Serves direct and initiated transfers alike.
sdk::transaction::CreateTransfer to_create_transfer(TransferBuilder builder);

}  // namespace qel
