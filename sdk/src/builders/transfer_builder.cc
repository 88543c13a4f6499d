/*
 * StepBuilder gathers one step, and TransferBuilder keeps the steps in order. to_create_transfer
 * takes the builder by value and moves each step's metadata items into the wire record.
 */
#include "sdk/src/builders/transfer_builder.h"

#include <utility>

namespace qel {

StepBuilder StepBuilder::new_(const AccountId& from, const AccountId& to, std::uint64_t amount) {
  // The aggregate order is from, to, amount, then an empty metadata list.
  return StepBuilder{from, to, amount, {}};
}

StepBuilder& StepBuilder::add_metadata(google::protobuf::Any item) {
  metadata.push_back(std::move(item));
  return *this;
}

TransferBuilder& TransferBuilder::step(StepBuilder step) {
  steps.push_back(std::move(step));
  return *this;
}

sdk::transaction::CreateTransfer to_create_transfer(TransferBuilder builder) {
  sdk::transaction::CreateTransfer transfer;
  for (auto& step : builder.steps) {
    auto* wire = transfer.add_transfer_steps();
    wire->set_from_account_id(step.from.to_bytes());
    wire->set_to_account_id(step.to.to_bytes());
    wire->set_amount(step.amount);
    for (auto& item : step.metadata) *wire->add_metadata() = std::move(item);
  }
  return transfer;
}

}  // namespace qel
