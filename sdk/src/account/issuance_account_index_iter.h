#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>

namespace qel {

// The level indexes of an account id, level 1 first; a root has none. A range: use it in a
// range-for or walk it with `next`.
class IssuanceAccountIndexIter {
 public:
  class iterator {
   public:
    using iterator_category = std::input_iterator_tag;
    using value_type = std::uint64_t;
    using difference_type = std::ptrdiff_t;
    using reference = std::uint64_t;
    using pointer = void;

    iterator() = default;
    std::uint64_t operator*() const { return owner_->index_at(offset_ - 24); }
    iterator& operator++() {
      offset_ -= 24;
      return *this;
    }
    iterator operator++(int) {
      iterator before = *this;
      ++*this;
      return before;
    }
    friend bool operator==(const iterator& a, const iterator& b) { return a.offset_ == b.offset_; }

   private:
    friend class IssuanceAccountIndexIter;
    iterator(const IssuanceAccountIndexIter* owner, int offset) : owner_(owner), offset_(offset) {}
    const IssuanceAccountIndexIter* owner_ = nullptr;
    int offset_ = 0;
  };

  // Over the id whose halves are `hi` (bytes 0-7) and `lo` (bytes 8-15), at `depth` 0 to 3.
  IssuanceAccountIndexIter(std::uint64_t hi, std::uint64_t lo, unsigned depth)
      : hi_(hi), lo_(lo), depth_(depth), offset_(120) {}

  iterator begin() const { return iterator(this, offset_); }
  iterator end() const { return iterator(this, 120 - 24 * static_cast<int>(depth_)); }

  // The next level index, or false when the levels are used up.
  bool next(std::uint64_t& index) {
    if (offset_ <= 120 - 24 * static_cast<int>(depth_)) return false;
    offset_ -= 24;
    index = index_at(offset_);
    return true;
  }

 private:
  // The 23 index bits whose lowest bit is bit `offset` of the 128-bit value.
  std::uint64_t index_at(int offset) const {
    const std::uint64_t mask = (std::uint64_t{1} << 23) - 1;
    if (offset >= 64) return (hi_ >> (offset - 64)) & mask;
    // Level 3 (offset 48) straddles the two halves.
    return ((lo_ >> offset) | (hi_ << (64 - offset))) & mask;
  }

  std::uint64_t hi_;
  std::uint64_t lo_;
  unsigned depth_;
  int offset_;
};

}  // namespace qel
