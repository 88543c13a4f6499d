#pragma once

// Record types named by the descriptor sets that collections arrive with. Each distinct set is
// built into a descriptor pool once per process and kept for good: the codec remembers record
// types by address, so a pool must never go away while the process runs.

#include <memory>
#include <string_view>

#include <google/protobuf/descriptor.h>
#include <google/protobuf/descriptor.pb.h>
#include <google/protobuf/message.h>

namespace qel::test_support::ledger {

// The record type `full_name` (leading dots allowed) from `set`, or null when the set does not
// build or holds no such record.
const google::protobuf::Descriptor* find_record_type(const google::protobuf::FileDescriptorSet& set,
                                                     std::string_view full_name);

// A new empty record of a type that find_record_type returned.
std::unique_ptr<google::protobuf::Message> new_record(const google::protobuf::Descriptor* type);

}  // namespace qel::test_support::ledger
