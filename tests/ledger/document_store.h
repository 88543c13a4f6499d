#pragma once

// The ledger's document store: named collections, each of one record type with a primary-key
// path, holding encoded documents by key. A list of document operations applies whole or not
// at all.

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <google/protobuf/descriptor.h>

#include "sdk/document.pb.h"
#include "tests/ledger/refusal.h"

namespace qel::testing::ledger {

// The documents of one collection, in key order.
using Documents = std::map<std::string, std::string, std::less<>>;

class DocumentStore {
 public:
  // Declares a collection as an insert_collection operation does.
  Outcome add_collection(const sdk::CollectionMetadata& metadata);
  // Declares the seven collections that clients know, over the schema's own record types.
  void add_standard_collections();
  // Applies every operation in order, or none when one is refused.
  Outcome apply(const sdk::DocumentOperations& operations);

  // True when a collection of that name exists.
  bool has_collection(std::string_view name) const;
  // The documents of `collection`; empty when there is no such collection.
  const Documents& documents(std::string_view collection) const;
  // The document under `key`, or null.
  const std::string* find(std::string_view collection, std::string_view key) const;

 private:
  struct Schema {
    const google::protobuf::Descriptor* type;
    std::vector<const google::protobuf::FieldDescriptor*> primary_key;  // the path's fields
  };
  struct Collection {
    std::shared_ptr<const Schema> schema;
    std::vector<sdk::IndexMetadata> indexes;
    Documents documents;
  };
  using Collections = std::map<std::string, Collection, std::less<>>;

  // The operations, each on the copy of the collections that `apply` works on.
  static Outcome apply_one(Collections& collections, const sdk::Operation& operation);
  static Outcome insert_collection(Collections& collections, const sdk::CollectionMetadata& metadata);
  static Outcome insert_document(Collections& collections, const sdk::Operation::InsertDocument& insert);
  static Outcome update_document(Collections& collections, const sdk::Operation::UpdateDocument& update);
  static Outcome delete_document(Collections& collections, const sdk::Operation::DeleteDocument& remove);

  Collections collections_;
};

}  // namespace qel::testing::ledger
