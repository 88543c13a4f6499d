#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sdk/api.pb.h"
#include "sdk/src/account/account_id.h"
#include "sdk/src/error/qel_error.h"
#include "sdk/src/format/describe.h"
#include "sdk/src/types/hex_bytes.h"
#include "sdk/src/types/target.h"
#include "sdk/transaction/transaction.pb.h"

namespace qel {

// A named call that an account sent to one account or to any account.
struct Action {
  std::uint64_t tx_id = 0;
  HexBytes context_id;
  std::string name;
  AccountId from_account;
  Target target;
  std::vector<std::uint8_t> payload;  // uninterpreted; printed as byte values

  // From a listed action: InvalidAccountId for `from_account` (checked first), then the target's
  // failure; an absent target is InvalidAccountId(MissingRoot), like a target with no choice.
  static Result<Action> try_from(sdk::transaction::Action wire);
  // From a committed `invoke_action` transaction: InvalidTransaction without a response, a
  // request, or invoke_action data (in that order), then as above. Success is not recorded.
  static Result<Action> try_from(sdk::FinalizedTransaction wire);

  friend bool operator==(const Action&, const Action&) = default;
};

constexpr auto describe(Tag<Action>) {
  return record("Action", field("tx_id", &Action::tx_id),
                field("context_id", &Action::context_id), field("name", &Action::name),
                field("from_account", &Action::from_account), field("target", &Action::target),
                field("payload", &Action::payload));
}

}  // namespace qel
