#pragma once

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace qel {

// The decimal digits of an integer, held in place so the writers print numbers without
// allocating.
class DecimalText {
 public:
  explicit DecimalText(std::uint64_t value) : size_(fill(value)) {}
  explicit DecimalText(std::int64_t value) : size_(fill(value)) {}

  // The digits, after a "-" for a negative value.
  std::string_view view() const { return {buffer_, size_}; }

 private:
  template <class T>
  std::size_t fill(T value) {
    return static_cast<std::size_t>(std::to_chars(buffer_, buffer_ + sizeof buffer_, value).ptr -
                                    buffer_);
  }

  char buffer_[24];  // 20 digits and a sign at most
  std::size_t size_;
};

}  // namespace qel
