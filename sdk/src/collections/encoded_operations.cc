/*
 * Each operation is appended as its own DocumentOperations field entry in one string, and ends_
 * records where each entry stops. A run of operations is then a plain substring, and a single
 * entry can be decoded back on its own.
 */
#include "sdk/src/collections/encoded_operations.h"

#include "protos/src/codec.h"

namespace qel {

void EncodedOperations::push_back(const sdk::Operation& operation) {
  protos::append_field_head(sdk::DocumentOperations::kOperationsFieldNumber,
                            protos::encoded_len(operation), entries_);
  protos::encode_append(operation, entries_);
  ends_.push_back(entries_.size());
}

std::string_view EncodedOperations::encoded(std::size_t begin, std::size_t end) const {
  // With ends_ = {5, 12, 20}, encoded(1, 3) returns the 15 bytes from offset 5 up to offset 20.
  return std::string_view(entries_).substr(start_of(begin), start_of(end) - start_of(begin));
}

sdk::Operation EncodedOperations::operator[](std::size_t index) const {
  // Written by encode_append above: it decodes.
  auto one = protos::decode<sdk::DocumentOperations>(encoded(index, index + 1));
  return one && one->operations_size() == 1 ? std::move(*one->mutable_operations(0))
                                            : sdk::Operation();
}

}  // namespace qel
