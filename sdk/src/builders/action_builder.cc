/*
 * new_ fixes the name, the invoking account and the optional target, and the payload can then be
 * replaced. to_invoke_action takes the builder by value and moves the name and payload into an
 * InvokeAction record.
 */
#include "sdk/src/builders/action_builder.h"

#include <utility>

namespace qel {

ActionBuilder ActionBuilder::new_(std::string name, const AccountId& from_account,
                                  std::optional<AccountId> target) {
  ActionBuilder builder;
  builder.name_ = std::move(name);
  builder.from_account_ = from_account;
  builder.target_ = target;
  return builder;
}

ActionBuilder& ActionBuilder::payload(std::string bytes) {
  payload_ = std::move(bytes);
  return *this;
}

sdk::transaction::InvokeAction to_invoke_action(ActionBuilder builder) {
  sdk::transaction::InvokeAction action;
  action.set_name(std::move(builder.name_));
  action.set_from_account(builder.from_account_.to_bytes());
  // Never absent: "any account" is said with an empty any_account.
  auto* target = action.mutable_target();
  if (builder.target_) {
    target->set_account_id(builder.target_->to_bytes());
  } else {
    // This is called only for its effect: it marks any_account as the chosen target, even though
    // that message holds nothing.
    target->mutable_any_account();
  }
  action.set_payload(std::move(builder.payload_));
  return action;
}

}  // namespace qel
