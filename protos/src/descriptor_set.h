#pragma once

#include <string_view>

#include <google/protobuf/descriptor.pb.h>

namespace qel::protos {

// The encoded descriptor set of the whole schema, as built into the binary.
std::string_view file_descriptor_set_bytes();

// The schema's descriptor set, decoded on first use (once, even under concurrent first calls)
// and read-only afterwards. Stops the process if the built-in bytes do not decode.
const google::protobuf::FileDescriptorSet& FILE_DESCRIPTOR_SET();

}  // namespace qel::protos
