/*
 * Converts the two wire forms that carry an action into an Action through one shared builder: a
 * listed transaction action and a committed invoke_action transaction. Both entry points own their
 * message, so they move its strings out and hand the rest to build. build checks the sender
 * account before the target and returns the first error it meets, never a partly filled Action.
 */
#include "sdk/src/types/action.h"

#include "sdk/src/types/timestamp.h"

namespace qel {
namespace {

// The parts an action shares between its two wire forms. An absent target message reads as a
// target with no choice set.
Result<Action> build(std::uint64_t tx_id, std::string context_id, std::string name,
                     const std::string& from_account, sdk::transaction::Target* target,
                     const std::string& payload) {
  auto from = AccountId::try_from_be_slice(from_account);
  if (!from) return fail(from.error());
  // A null pointer stands for an absent target; a default wire Target has no choice set, so
  // Target::try_from reports the absence itself.
  auto converted = Target::try_from(target ? std::move(*target) : sdk::transaction::Target());
  if (!converted) return fail(std::move(converted.error()));
  Action action;
  action.tx_id = tx_id;
  action.context_id = HexBytes{std::move(context_id)};
  action.name = std::move(name);
  action.from_account = *from;
  action.target = std::move(*converted);
  action.payload = byte_list(payload);
  return action;
}

}  // namespace

// The message is taken by value so its context id and name can be moved; the account bytes and
// payload are read by reference and copied in build.
Result<Action> Action::try_from(sdk::transaction::Action wire) {
  return build(wire.tx_id(), std::move(*wire.mutable_context_id()),
               std::move(*wire.mutable_name()), wire.from_account(),
               wire.has_target() ? wire.mutable_target() : nullptr, wire.payload());
}

Result<Action> Action::try_from(sdk::FinalizedTransaction wire) {
  // The tx_id comes from the response while everything else comes from the request, so both must
  // be present.
  if (!wire.has_response()) return fail(QelError::invalid_transaction());
  if (!wire.has_request()) return fail(QelError::invalid_transaction());
  auto& request = *wire.mutable_request();
  if (!request.has_data() || !request.data().has_invoke_action()) {
    return fail(QelError::invalid_transaction());
  }
  auto& invoked = *request.mutable_data()->mutable_invoke_action();
  return build(wire.response().tx_id(), std::move(*request.mutable_context_id()),
               std::move(*invoked.mutable_name()), invoked.from_account(),
               invoked.has_target() ? invoked.mutable_target() : nullptr, invoked.payload());
}

}  // namespace qel
