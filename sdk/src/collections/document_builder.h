#pragma once

#include <string>
#include <vector>

#include "protos/src/collection.h"
#include "protos/src/insert.h"
#include "protos/src/pack.h"
#include "sdk/document.pb.h"
#include "sdk/src/collections/document_update.h"

namespace qel {

// The operations of one document-operations transaction, in the order added (and sent); they
// succeed or fail together. Each call appends one operation and returns the builder.
struct DocumentBuilder {
  std::vector<sdk::Operation> operations;

  // Appends the insert of the document (its collection and its encoding).
  template <protos::Pack T>
  DocumentBuilder& insert(T document) {
    return insert_operation(protos::insert(std::move(document)));
  }
  // Appends the update's operation; the update is only read.
  template <protos::Pack T>
  DocumentBuilder& update(const DocumentUpdate<T>& update) {
    return insert_operation(update.operation());
  }
  // Appends a delete of the document with primary key `id` (bytes, used unchanged).
  DocumentBuilder& delete_custom(protos::Collection collection, std::string id);
  // Appends a ready operation unchanged (collection creation, migration files).
  DocumentBuilder& insert_operation(sdk::Operation operation);
};

// The DocumentOperations record: the operations in order.
sdk::DocumentOperations to_document_operations(DocumentBuilder builder);

}  // namespace qel
