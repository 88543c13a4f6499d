#pragma once

#include <compare>
#include <cstdint>
#include <string>

namespace qel {

// The index of a leaf account below its parent (0 to 2^39 - 1); its text is the decimal number.
struct LeafAccountIndex {
  std::uint64_t value = 0;

  std::string to_string() const { return std::to_string(value); }
  friend auto operator<=>(const LeafAccountIndex&, const LeafAccountIndex&) = default;
};

}  // namespace qel
