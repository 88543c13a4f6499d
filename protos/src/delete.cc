/*
 * Builds a delete_document operation naming the collection by its display name, keyed on the id as
 * raw bytes.
 */
#include "protos/src/delete.h"

namespace qel::protos {

sdk::Operation delete_(Collection collection, std::string id) {
  sdk::Operation operation;
  auto* remove = operation.mutable_delete_document();
  remove->set_collection(std::string(display_name(collection)));
  remove->mutable_primary_key()->set_bytes_value(std::move(id));
  return operation;
}

}  // namespace qel::protos
