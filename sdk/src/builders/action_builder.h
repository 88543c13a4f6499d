#pragma once

#include <optional>
#include <string>

#include "sdk/src/account/account_id.h"
#include "sdk/transaction/transaction.pb.h"

namespace qel {

// An action to invoke: its name, the invoking account, the target (absent: any account) and the
// payload (empty when new).
class ActionBuilder {
 public:
  // A builder with an empty payload.
  static ActionBuilder new_(std::string name, const AccountId& from_account,
                            std::optional<AccountId> target);

  // Replaces the payload.
  ActionBuilder& payload(std::string bytes);

  const std::string& name() const { return name_; }
  const AccountId& from_account() const { return from_account_; }
  const std::optional<AccountId>& target() const { return target_; }
  const std::string& payload() const { return payload_; }

 private:
  friend sdk::transaction::InvokeAction to_invoke_action(ActionBuilder builder);

  std::string name_;
  AccountId from_account_;
  std::optional<AccountId> target_;
  std::string payload_;
};

// The wire record; `target` is always present: the target's id bytes, or an empty any_account.
sdk::transaction::InvokeAction to_invoke_action(ActionBuilder builder);

}  // namespace qel
