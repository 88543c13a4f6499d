/*
 * Keeps named collections of encoded documents, each with a record type and the fields of its
 * primary-key path, which are resolved once when the collection is declared. `apply` hands each
 * operation to `apply_one`, which dispatches to the insert, update, delete and declare methods.
 * Each of these changes `collections_` in place and then appends an `Undo` entry. When an
 * operation is refused, `roll_back` replays those entries newest first, so the list leaves no
 * trace. Keys come from a stored document's fields (`key_of_document`) or from a request's `Value`
 * (`key_of_value`); both spell integers in decimal, so the two spellings of one key match.
 */
#include "tests/ledger/document_store.h"

#include <google/protobuf/util/field_mask_util.h>

#include <utility>

#include "protos/src/codec.h"
#include "protos/src/descriptor_set.h"
#include "tests/ledger/refusal.h"
#include "tests/ledger/record_types.h"

namespace qel::test_support::ledger {
namespace {

using google::protobuf::Descriptor;
using google::protobuf::FieldDescriptor;
using google::protobuf::Message;
using google::protobuf::util::FieldMaskUtil;

template <class T>
using Found = protos::Result<T, TransactionError>;

// The fields along a dotted primary-key path; empty when the path names no single text, byte
// or integer field reached through single sub-records.
std::vector<const FieldDescriptor*> resolve_key_path(const Descriptor* type, std::string_view path) {
  std::vector<const FieldDescriptor*> fields;
  while (type != nullptr) {
    const auto dot = path.find('.');
    // With no dot, `substr(0, npos)` takes the whole remaining path, so a single name such as "id"
    // is looked up directly.
    const auto* field = type->FindFieldByName(std::string(path.substr(0, dot)));
    // A repeated field holds no single value to key by, so the path is rejected at any depth.
    if (field == nullptr || field->is_repeated()) return {};
    fields.push_back(field);
    // On the last segment only strings (which covers bytes fields too) and the four integer types
    // are accepted; bool, float, enum or message fields yield an empty path. For example,
    // "meta.id" yields the fields meta and id.
    if (dot == std::string_view::npos) {
      switch (field->cpp_type()) {
        case FieldDescriptor::CPPTYPE_STRING:
        case FieldDescriptor::CPPTYPE_INT32:
        case FieldDescriptor::CPPTYPE_INT64:
        case FieldDescriptor::CPPTYPE_UINT32:
        case FieldDescriptor::CPPTYPE_UINT64:
          return fields;
        default:
          return {};
      }
    }
    // A segment that is not the last must be a sub-record to walk into; the loop then continues
    // with the remaining path after the dot.
    if (field->cpp_type() != FieldDescriptor::CPPTYPE_MESSAGE) return {};
    type = field->message_type();
    path.remove_prefix(dot + 1);
  }
  // Reached only when the type passed in is null, because every non-null type returns inside the
  // loop.
  return {};
}

// A key as the store orders it: texts and bytes as they are, integers in decimal.
Found<std::string> key_of_value(const sdk::Value& value) {
  // Any integer width gives the same decimal text, so a uint8 value of 42 finds a document whose
  // int64 key is 42. Keys compare as strings in `Documents`, so "10" sorts before "9".
  switch (value.value_case()) {
    case sdk::Value::kStringValue:
      return value.string_value();
    case sdk::Value::kBytesValue:
      return value.bytes_value();
    case sdk::Value::kInt8Value:
      return std::to_string(value.int8_value());
    case sdk::Value::kInt16Value:
      return std::to_string(value.int16_value());
    case sdk::Value::kInt32Value:
      return std::to_string(value.int32_value());
    case sdk::Value::kInt64Value:
      return std::to_string(value.int64_value());
    case sdk::Value::kUint8Value:
      return std::to_string(value.uint8_value());
    case sdk::Value::kUint16Value:
      return std::to_string(value.uint16_value());
    case sdk::Value::kUint32Value:
      return std::to_string(value.uint32_value());
    case sdk::Value::kUint64Value:
      return std::to_string(value.uint64_value());
    default:
      // An unset value, bool, float or any other kind cannot name a key.
      return refuse(TransactionError::INCORRECT_TYPE, "primary key must be text, bytes or an integer");
  }
}

// `path` must be non-empty; `insert_collection` refuses a collection whose path resolves to
// nothing. Unset sub-records along the path read as default instances, so their key is "" or "0".
std::string key_of_document(const std::vector<const FieldDescriptor*>& path, const Message& document) {
  const Message* record = &document;
  for (std::size_t i = 0; i + 1 < path.size(); ++i) {
    record = &record->GetReflection()->GetMessage(*record, path[i]);
  }
  const auto* field = path.back();
  const auto* reflection = record->GetReflection();
  switch (field->cpp_type()) {
    case FieldDescriptor::CPPTYPE_STRING:
      return reflection->GetString(*record, field);
    case FieldDescriptor::CPPTYPE_INT32:
      return std::to_string(reflection->GetInt32(*record, field));
    case FieldDescriptor::CPPTYPE_INT64:
      return std::to_string(reflection->GetInt64(*record, field));
    case FieldDescriptor::CPPTYPE_UINT32:
      return std::to_string(reflection->GetUInt32(*record, field));
    // Only UINT64 reaches here, because `resolve_key_path` admits no other type.
    default:
      return std::to_string(reflection->GetUInt64(*record, field));
  }
}

// Decodes into a fresh record of `type`; a decoding failure becomes BAD_REQUEST carrying the
// decoder's message. Also used for stored bytes during an update.
Found<std::unique_ptr<Message>> decode_document(const Descriptor* type, std::string_view bytes) {
  auto document = new_record(type);
  if (auto decoded = protos::decode_into(bytes, *document); !decoded) {
    return refuse(TransactionError::BAD_REQUEST, decoded.error().to_string());
  }
  return document;
}

}  // namespace

// The undo list is discarded, so a declaration made here is never taken back.
Outcome DocumentStore::add_collection(const sdk::CollectionMetadata& metadata) {
  std::vector<Undo> undo;
  return insert_collection(metadata, undo);
}

void DocumentStore::add_standard_collections() {
  struct Standard {
    const char* name;
    const char* type;
    const char* primary_key;
  };
  static constexpr Standard k_standard[] = {
      {"account-metadata", "qel.sdk.model.AccountMetadata", "id"},
      {"account-sets", "qel.sdk.model.AccountSet", "id"},
      {"role-bindings", "qel.sdk.RoleBinding", "id"},
      {"roles", "qel.sdk.Role", "id"},
      {"banks", "qel.sdk.model.Bank", "id"},
      {"locks", "qel.sdk.transaction.LockDocument", "lock_id"},
      {"settlement-cycles", "qel.sdk.transaction.SettlementCycle", "cycle_id"},
  };
  for (const auto& standard : k_standard) {
    sdk::CollectionMetadata metadata;
    metadata.set_name(standard.name);
    metadata.set_descriptor_name(standard.type);
    *metadata.mutable_file_descriptor_set() = protos::FILE_DESCRIPTOR_SET();
    metadata.set_primary_key_path(standard.primary_key);
    (void)add_collection(metadata);
  }
}

Outcome DocumentStore::apply(const sdk::DocumentOperations& operations) {
  // Applied in place, each operation leaving what takes it back, so that a refused operation
  // leaves no trace of the ones before it and a transaction costs what it touches, however
  // large the store.
  std::vector<Undo> undo;
  // Each applied operation pushes exactly one entry, so this is the most the list can need.
  undo.reserve(static_cast<std::size_t>(operations.operations_size()));
  for (const auto& operation : operations.operations()) {
    if (auto applied = apply_one(operation, undo); !applied) {
      roll_back(undo);
      // The refusal is returned only after earlier operations are undone. An empty operation list
      // succeeds and changes nothing.
      return applied;
    }
  }
  return {};
}

bool DocumentStore::has_collection(std::string_view name) const {
  return collections_.find(name) != collections_.end();
}

const Documents& DocumentStore::documents(std::string_view collection) const {
  // A static empty map keeps the returned reference valid when there is no such collection.
  static const Documents k_none;
  auto found = collections_.find(collection);
  return found == collections_.end() ? k_none : found->second.documents;
}

// The pointer refers to the stored string; an update replaces that string in place, and a delete
// or rollback invalidates the pointer.
const std::string* DocumentStore::find(std::string_view collection, std::string_view key) const {
  const auto& documents = this->documents(collection);
  auto found = documents.find(key);
  return found == documents.end() ? nullptr : &found->second;
}

Outcome DocumentStore::apply_one(const sdk::Operation& operation, std::vector<Undo>& undo) {
  switch (operation.operation_case()) {
    case sdk::Operation::kInsertDocument:
      return insert_document(operation.insert_document(), undo);
    case sdk::Operation::kUpdateDocument:
      return update_document(operation.update_document(), undo);
    case sdk::Operation::kDeleteDocument:
      return delete_document(operation.delete_document(), undo);
    case sdk::Operation::kInsertCollection:
      return insert_collection(operation.insert_collection(), undo);
    case sdk::Operation::kInsertIndex:
      return insert_index(operation.insert_index(), undo);
    default:
      // An operation with no case set is refused before anything is pushed to `undo`.
      return refuse(TransactionError::BAD_REQUEST, "empty document operation");
  }
}

void DocumentStore::roll_back(std::vector<Undo>& undo) {
  // Newest first matters. A document inserted into a collection declared earlier in the same list
  // is removed before its collection is erased, and an index is popped only while it is still the
  // last one appended.
  for (auto it = undo.rbegin(); it != undo.rend(); ++it) {
    auto found = collections_.find(it->collection);
    switch (it->kind) {
      case Undo::Kind::RemoveDocument:
        found->second.documents.erase(it->key);
        break;
      case Undo::Kind::RestoreDocument:
        // `insert_or_assign` covers both an updated document (its key is still present) and a
        // deleted one (its key is absent).
        found->second.documents.insert_or_assign(std::move(it->key), std::move(it->document));
        break;
      case Undo::Kind::RemoveCollection:
        collections_.erase(found);
        break;
      case Undo::Kind::RemoveIndex:
        found->second.indexes.pop_back();
        break;
    }
  }
  undo.clear();
}

// All three checks run before anything changes, so a refusal here leaves nothing to undo.
Outcome DocumentStore::insert_collection(const sdk::CollectionMetadata& metadata,
                                         std::vector<Undo>& undo) {
  if (collections_.find(metadata.name()) != collections_.end()) {
    return refuse(TransactionError::ALREADY_EXISTS,
                  "collection already exists: " + metadata.name());
  }
  const auto* type = find_record_type(metadata.file_descriptor_set(), metadata.descriptor_name());
  if (type == nullptr) {
    return refuse(TransactionError::BAD_REQUEST,
                  "record type not found in descriptor set: " + metadata.descriptor_name());
  }
  auto primary_key = resolve_key_path(type, metadata.primary_key_path());
  if (primary_key.empty()) {
    return refuse(TransactionError::BAD_REQUEST,
                  "invalid primary key path: " + metadata.primary_key_path());
  }
  Collection collection;
  collection.schema = std::make_shared<const Schema>(Schema{type, std::move(primary_key)});
  // Indexes named in the metadata are copied as given; they are not checked against the record
  // type.
  collection.indexes.assign(metadata.index_metadata().begin(), metadata.index_metadata().end());
  collections_.emplace(metadata.name(), std::move(collection));
  // Only the name is recorded; undoing erases the collection together with any documents and
  // indexes added later in the same list.
  undo.push_back({Undo::Kind::RemoveCollection, metadata.name(), {}, {}});
  return {};
}

// Appends a one-path index without checking the path or duplicates; `RemoveIndex` relies on it
// being last.
Outcome DocumentStore::insert_index(const sdk::Operation::InsertIndex& insert,
                                    std::vector<Undo>& undo) {
  auto found = collections_.find(insert.collection());
  if (found == collections_.end()) {
    return refuse(TransactionError::NOT_FOUND, "collection not found: " + insert.collection());
  }
  sdk::IndexMetadata index;
  index.add_path(insert.path());
  found->second.indexes.push_back(std::move(index));
  undo.push_back({Undo::Kind::RemoveIndex, insert.collection(), {}, {}});
  return {};
}

Outcome DocumentStore::insert_document(const sdk::Operation::InsertDocument& insert,
                                       std::vector<Undo>& undo) {
  auto found = collections_.find(insert.collection());
  if (found == collections_.end()) {
    return refuse(TransactionError::NOT_FOUND, "collection not found: " + insert.collection());
  }
  auto& collection = found->second;
  auto document = decode_document(collection.schema->type, insert.document());
  if (!document) return tl::unexpected(std::move(document.error()));
  // The key is read from the decoded document, not supplied separately, so a document whose key
  // fields are unset keys as "" or "0".
  std::string key = key_of_document(collection.schema->primary_key, **document);
  if (collection.documents.find(key) != collection.documents.end()) {
    return refuse(TransactionError::ALREADY_EXISTS, "document already exists");
  }
  // The re-encoded record is stored rather than the request's bytes.
  collection.documents.emplace(key, protos::encode(**document));
  undo.push_back({Undo::Kind::RemoveDocument, insert.collection(), std::move(key), {}});
  return {};
}

Outcome DocumentStore::update_document(const sdk::Operation::UpdateDocument& update,
                                       std::vector<Undo>& undo) {
  auto found = collections_.find(update.collection());
  if (found == collections_.end()) {
    return refuse(TransactionError::NOT_FOUND, "collection not found: " + update.collection());
  }
  auto& collection = found->second;
  auto key = key_of_value(update.primary_key());
  if (!key) return tl::unexpected(std::move(key.error()));
  auto stored = collection.documents.find(*key);
  if (stored == collection.documents.end()) {
    return refuse(TransactionError::NOT_FOUND, "document not found");
  }
  const auto* type = collection.schema->type;
  // Every mask path is checked against the record type before anything is decoded, so a bad path
  // refuses the update with the document untouched.
  for (const auto& path : update.field_mask().paths()) {
    if (!FieldMaskUtil::GetFieldDescriptors(type, path, nullptr)) {
      return refuse(TransactionError::BAD_REQUEST, "invalid field mask path: " + path);
    }
  }
  auto changes = decode_document(type, update.document());
  if (!changes) return tl::unexpected(std::move(changes.error()));
  auto document = decode_document(type, stored->second);
  if (!document) return tl::unexpected(std::move(document.error()));
  FieldMaskUtil::MergeOptions options;
  // A masked sub-record replaces the stored one wholly; repeated fields are replaced unless
  // `merge_repeated` asks to append.
  options.set_replace_message_fields(true);
  options.set_replace_repeated_fields(!update.merge_repeated());
  FieldMaskUtil::MergeMessageTo(**changes, update.field_mask(), options, document->get());
  // The merge may have touched key fields. For example, stored id "a" updated with mask "id" and
  // id "b" keys as "b", and is refused; the stored bytes are untouched until after this check.
  if (key_of_document(collection.schema->primary_key, **document) != *key) {
    return refuse(TransactionError::BAD_REQUEST, "an update cannot change the primary key");
  }
  // Swaps the new encoding in and keeps the old one for `RestoreDocument`.
  std::string before = std::exchange(stored->second, protos::encode(**document));
  undo.push_back(
      {Undo::Kind::RestoreDocument, update.collection(), std::move(*key), std::move(before)});
  return {};
}

Outcome DocumentStore::delete_document(const sdk::Operation::DeleteDocument& remove,
                                       std::vector<Undo>& undo) {
  auto found = collections_.find(remove.collection());
  if (found == collections_.end()) {
    return refuse(TransactionError::NOT_FOUND, "collection not found: " + remove.collection());
  }
  auto key = key_of_value(remove.primary_key());
  if (!key) return tl::unexpected(std::move(key.error()));
  // `extract` unlinks the node; an empty handle means no document had that key.
  auto removed = found->second.documents.extract(*key);
  if (removed.empty()) return refuse(TransactionError::NOT_FOUND, "document not found");
  // The removed key and bytes move into the undo entry, so a rollback re-inserts them unchanged.
  undo.push_back({Undo::Kind::RestoreDocument, remove.collection(), std::move(removed.key()),
                  std::move(removed.mapped())});
  return {};
}

}  // namespace qel::test_support::ledger
