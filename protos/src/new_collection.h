#pragma once

#include <string>
#include <vector>

#include "sdk/document.pb.h"

namespace qel::protos {

// An insert_collection operation declaring collection `name` of the record type
// `descriptor_name` (kept as given, leading dots included), with the whole embedded schema
// descriptor set, `index_metadata`, and the primary key path that fits the record type.
sdk::Operation new_collection(std::string name, std::string descriptor_name,
                              std::vector<sdk::IndexMetadata> index_metadata);

}  // namespace qel::protos
