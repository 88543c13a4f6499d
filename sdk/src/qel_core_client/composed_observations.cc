// Typed observations: each a raw stream of the transport, its messages converted one by one
// as the stream is read, so nothing reads ahead of the caller.

#include <optional>
#include <utility>
#include <vector>

#include "sdk/src/qel_core_client/composed_reads_client.h"
#include "sdk/src/types/convert_list.h"

namespace qel {
namespace {

// The raw stream with each message's transactions converted in order. An error item (a status,
// an undecodable payload) passes unchanged; a failed conversion becomes the message's item.
// Either way the stream goes on.
template <class T>
Result<Stream<std::vector<T>>> converted(Result<Stream<sdk::FinalizedTransactions>> raw) {
  if (!raw) return fail(std::move(raw.error()));
  return make_stream<std::vector<T>>(
      [messages = std::move(*raw)]() mutable -> std::optional<Result<std::vector<T>>> {
        auto message = messages.next();
        if (!message) return std::nullopt;
        if (!*message) return Result<std::vector<T>>(fail(std::move(message->error())));
        return try_from_list<T>(std::move(*(*message)->mutable_transactions()));
      });
}

}  // namespace

Result<Stream<std::vector<AccountUpdate>>> ComposedReadsClient::observe_accounts(
    AccountFilter<NoAction> filter) const {
  return converted<AccountUpdate>(observe_raw_accounts(std::move(filter)));
}

Result<Stream<std::vector<Transfer>>> ComposedReadsClient::observe_transfers(
    AccountFilter<NoAction> filter) const {
  return converted<Transfer>(observe_transactions(std::move(filter)));
}

Result<Stream<std::vector<Action>>> ComposedReadsClient::observe_actions(
    AccountFilter<NamedAction> filter) const {
  return converted<Action>(observe_raw_actions(std::move(filter)));
}

}  // namespace qel
