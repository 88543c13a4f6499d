/*
 * Collects operations in a DocumentBuilder and converts them into a DocumentOperations record.
 * Every appending method goes through insert_operation, so the order of the calls is the order of
 * the operations.
 */
#include "sdk/src/collections/document_builder.h"

#include <utility>

#include "protos/src/delete.h"

namespace qel {

DocumentBuilder& DocumentBuilder::delete_custom(protos::Collection collection, std::string id) {
  return insert_operation(protos::delete_(collection, std::move(id)));
}

DocumentBuilder& DocumentBuilder::insert_operation(sdk::Operation operation) {
  operations.push_back(std::move(operation));
  return *this;
}

sdk::DocumentOperations to_document_operations(DocumentBuilder builder) {
  sdk::DocumentOperations operations;
  for (auto& operation : builder.operations) *operations.add_operations() = std::move(operation);
  return operations;
}

}  // namespace qel
