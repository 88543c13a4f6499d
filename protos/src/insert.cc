/*
 * Builds an insert_document operation from already packed bytes. The header's `insert` template
 * packs the document first and then calls this.
 */
#include "protos/src/insert.h"

namespace qel::protos {

sdk::Operation insert_packed(Collection collection, std::string document) {
  sdk::Operation operation;
  auto* insert = operation.mutable_insert_document();
  insert->set_collection(std::string(display_name(collection)));
  insert->set_document(std::move(document));
  return operation;
}

}  // namespace qel::protos
