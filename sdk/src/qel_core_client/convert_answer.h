#pragma once

// The last step of the typed reads, the same for every transport: a wire answer (or the error
// that took its place) converted into its printable record, or its list member into a list.

#include <utility>
#include <vector>

#include "sdk/src/error/qel_error.h"
#include "sdk/src/types/convert_list.h"

namespace qel {

// The answer converted with T::try_from; the read's error passes unchanged.
template <class T, class Wire>
Result<T> convert_answer(Result<Wire> answer) {
  if (!answer) return fail(std::move(answer.error()));
  return T::try_from(std::move(*answer));
}

// The answer's list member (`items`, as `&Wire::mutable_banks`) converted in order; the first
// element that fails decides.
template <class T, class Wire, class Items>
Result<std::vector<T>> convert_items(Result<Wire> answer, Items* (Wire::*items)()) {
  if (!answer) return fail(std::move(answer.error()));
  return try_from_list<T>(std::move(*((*answer).*items)()));
}

}  // namespace qel
