#pragma once

#include <utility>
#include <vector>

#include "sdk/src/error/qel_error.h"

namespace qel {

// Converts wire records in order with T::try_from, consuming them (pass the list with std::move
// to spare a copy). The first failure is the result: the records converted before it are
// dropped and the rest are not looked at.
template <class T, class Range>
Result<std::vector<T>> try_from_list(Range wire) {
  std::vector<T> out;
  out.reserve(static_cast<std::size_t>(wire.size()));
  for (auto& item : wire) {
    auto converted = T::try_from(std::move(item));
    if (!converted) return fail(std::move(converted.error()));
    out.push_back(std::move(*converted));
  }
  return out;
}

}  // namespace qel
