#pragma once

// How each observation's messages become items, the same for every transport.

#include <utility>
#include <vector>

#include "sdk/api.pb.h"
#include "sdk/src/error/qel_error.h"
#include "sdk/src/types/convert_list.h"

namespace qel {

// Each transaction of a message converted in order; the first failure is the message's item,
// and the stream goes on.
template <class T>
Result<std::vector<T>> convert_transactions(sdk::FinalizedTransactions message) {
  return try_from_list<T>(std::move(*message.mutable_transactions()));
}

// The message itself, as received.
template <class M>
Result<M> as_received(M message) {
  return message;
}

}  // namespace qel
