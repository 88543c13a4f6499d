/*
 * Serves the schema's descriptor set from a byte array linked into the binary, both as raw bytes
 * and as a message decoded once and kept for the process's life.
 */
#include "protos/src/descriptor_set.h"

#include <cstdio>
#include <cstdlib>

#include "protos/src/codec.h"

namespace qel::protos {

extern const std::uint8_t k_file_descriptor_set_bytes[];
extern const std::size_t k_file_descriptor_set_size;

std::string_view file_descriptor_set_bytes() {
  // The length comes from its own constant, so zero bytes inside the data are kept.
  return {reinterpret_cast<const char*>(k_file_descriptor_set_bytes), k_file_descriptor_set_size};
}

const google::protobuf::FileDescriptorSet& FILE_DESCRIPTOR_SET() {
  // A function-local static: the first caller decodes, concurrent callers wait for it.
  static const google::protobuf::FileDescriptorSet set = [] {
    auto decoded = decode<google::protobuf::FileDescriptorSet>(file_descriptor_set_bytes());
    if (!decoded) {
      std::fprintf(stderr, "file descriptor parse failed: %s\n", decoded.error().to_string().c_str());
      std::abort();
    }
    return std::move(*decoded);
  }();
  return set;
}

}  // namespace qel::protos
