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

namespace qel::test_support::ledger {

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

  // How to take back one applied operation when a later one of its list is refused.
  struct Undo {
    enum class Kind { RemoveDocument, RestoreDocument, RemoveCollection, RemoveIndex };
    Kind kind;
    std::string collection;
    std::string key;       // the document's key
    std::string document;  // RestoreDocument: the document as it was
  };

  // The operations, applied in place; each records in `undo` what takes it back.
  Outcome apply_one(const sdk::Operation& operation, std::vector<Undo>& undo);
  Outcome insert_collection(const sdk::CollectionMetadata& metadata, std::vector<Undo>& undo);
  Outcome insert_index(const sdk::Operation::InsertIndex& insert, std::vector<Undo>& undo);
  Outcome insert_document(const sdk::Operation::InsertDocument& insert, std::vector<Undo>& undo);
  Outcome update_document(const sdk::Operation::UpdateDocument& update, std::vector<Undo>& undo);
  Outcome delete_document(const sdk::Operation::DeleteDocument& remove, std::vector<Undo>& undo);
  // Takes back the applied operations, the last one first.
  void roll_back(std::vector<Undo>& undo);

  Collections collections_;
};

}  // namespace qel::test_support::ledger
