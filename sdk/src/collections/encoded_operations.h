#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "sdk/document.pb.h"

namespace qel {

// Document operations held encoded, each encoded once when it is added: a long list (a
// migration file's) takes about the room of its encoding, and any run of it is sent without
// being built or encoded again. Each operation is kept as the entry a DocumentOperations record
// writes for it, so the entries of a run, one after the other, are the encoding of the
// DocumentOperations holding that run.
class EncodedOperations {
 public:
  // Appends the operation's entry.
  void push_back(const sdk::Operation& operation);

  std::size_t size() const { return ends_.size(); }
  bool empty() const { return ends_.empty(); }

  // The encoded DocumentOperations record of operations [begin, end), in order; valid until the
  // next push_back.
  std::string_view encoded(std::size_t begin, std::size_t end) const;

  // Operation `index` as a record again.
  sdk::Operation operator[](std::size_t index) const;

 private:
  std::size_t start_of(std::size_t index) const { return index == 0 ? 0 : ends_[index - 1]; }

  std::string entries_;
  std::vector<std::size_t> ends_;  // where each entry ends in entries_
};

}  // namespace qel
