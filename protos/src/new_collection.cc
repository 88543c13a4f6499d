#include "protos/src/new_collection.h"

#include <string_view>
#include <utility>

#include "protos/src/descriptor_set.h"

namespace qel::protos {

namespace {

// Settlement cycles and locks are keyed by their own id fields; every other stored record
// by `id`. Leading dots of a fully qualified name do not change which type is meant.
std::string primary_key_path(std::string_view descriptor_name) {
  while (!descriptor_name.empty() && descriptor_name.front() == '.') {
    descriptor_name.remove_prefix(1);
  }
  if (descriptor_name == "qel.sdk.transaction.SettlementCycle") return "cycle_id";
  if (descriptor_name == "qel.sdk.transaction.LockDocument") return "lock_id";
  return "id";
}

}  // namespace

sdk::Operation new_collection(std::string name, std::string descriptor_name,
                              std::vector<sdk::IndexMetadata> index_metadata) {
  sdk::Operation operation;
  auto* metadata = operation.mutable_insert_collection();
  metadata->set_primary_key_path(primary_key_path(descriptor_name));
  metadata->set_name(std::move(name));
  metadata->set_descriptor_name(std::move(descriptor_name));
  *metadata->mutable_file_descriptor_set() = FILE_DESCRIPTOR_SET();
  for (auto& index : index_metadata) *metadata->add_index_metadata() = std::move(index);
  return operation;
}

}  // namespace qel::protos
