#include "tests/ledger/document_store.h"

#include <google/protobuf/util/field_mask_util.h>

#include "protos/src/codec.h"
#include "protos/src/descriptor_set.h"
#include "tests/ledger/refusal.h"
#include "tests/ledger/record_types.h"

namespace qel::testing::ledger {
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
    const auto* field = type->FindFieldByName(std::string(path.substr(0, dot)));
    if (field == nullptr || field->is_repeated()) return {};
    fields.push_back(field);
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
    if (field->cpp_type() != FieldDescriptor::CPPTYPE_MESSAGE) return {};
    type = field->message_type();
    path.remove_prefix(dot + 1);
  }
  return {};
}

// A key as the store orders it: texts and bytes as they are, integers in decimal.
Found<std::string> key_of_value(const sdk::Value& value) {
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
      return refuse(TransactionError::INCORRECT_TYPE, "primary key must be text, bytes or an integer");
  }
}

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
    default:
      return std::to_string(reflection->GetUInt64(*record, field));
  }
}

Found<std::unique_ptr<Message>> decode_document(const Descriptor* type, std::string_view bytes) {
  auto document = new_record(type);
  if (auto decoded = protos::decode_into(bytes, *document); !decoded) {
    return refuse(TransactionError::BAD_REQUEST, decoded.error().to_string());
  }
  return document;
}

}  // namespace

Outcome DocumentStore::add_collection(const sdk::CollectionMetadata& metadata) {
  return insert_collection(collections_, metadata);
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
    (void)insert_collection(collections_, metadata);
  }
}

Outcome DocumentStore::apply(const sdk::DocumentOperations& operations) {
  // Work on a copy so that a refused operation leaves no trace of the ones before it.
  Collections changed = collections_;
  for (const auto& operation : operations.operations()) {
    if (auto applied = apply_one(changed, operation); !applied) return applied;
  }
  collections_ = std::move(changed);
  return {};
}

bool DocumentStore::has_collection(std::string_view name) const {
  return collections_.find(name) != collections_.end();
}

const Documents& DocumentStore::documents(std::string_view collection) const {
  static const Documents k_none;
  auto found = collections_.find(collection);
  return found == collections_.end() ? k_none : found->second.documents;
}

const std::string* DocumentStore::find(std::string_view collection, std::string_view key) const {
  const auto& documents = this->documents(collection);
  auto found = documents.find(key);
  return found == documents.end() ? nullptr : &found->second;
}

Outcome DocumentStore::apply_one(Collections& collections,
                                                const sdk::Operation& operation) {
  switch (operation.operation_case()) {
    case sdk::Operation::kInsertDocument:
      return insert_document(collections, operation.insert_document());
    case sdk::Operation::kUpdateDocument:
      return update_document(collections, operation.update_document());
    case sdk::Operation::kDeleteDocument:
      return delete_document(collections, operation.delete_document());
    case sdk::Operation::kInsertCollection:
      return insert_collection(collections, operation.insert_collection());
    case sdk::Operation::kInsertIndex: {
      auto found = collections.find(operation.insert_index().collection());
      if (found == collections.end()) {
        return refuse(TransactionError::NOT_FOUND,
                      "collection not found: " + operation.insert_index().collection());
      }
      sdk::IndexMetadata index;
      index.add_path(operation.insert_index().path());
      found->second.indexes.push_back(std::move(index));
      return {};
    }
    default:
      return refuse(TransactionError::BAD_REQUEST, "empty document operation");
  }
}

Outcome DocumentStore::insert_collection(Collections& collections,
                                                        const sdk::CollectionMetadata& metadata) {
  if (collections.find(metadata.name()) != collections.end()) {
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
  collection.indexes.assign(metadata.index_metadata().begin(), metadata.index_metadata().end());
  collections.emplace(metadata.name(), std::move(collection));
  return {};
}

Outcome DocumentStore::insert_document(Collections& collections,
                                                      const sdk::Operation::InsertDocument& insert) {
  auto found = collections.find(insert.collection());
  if (found == collections.end()) {
    return refuse(TransactionError::NOT_FOUND, "collection not found: " + insert.collection());
  }
  auto& collection = found->second;
  auto document = decode_document(collection.schema->type, insert.document());
  if (!document) return tl::unexpected(std::move(document.error()));
  std::string key = key_of_document(collection.schema->primary_key, **document);
  if (collection.documents.find(key) != collection.documents.end()) {
    return refuse(TransactionError::ALREADY_EXISTS, "document already exists");
  }
  collection.documents.emplace(std::move(key), protos::encode(**document));
  return {};
}

Outcome DocumentStore::update_document(Collections& collections,
                                                      const sdk::Operation::UpdateDocument& update) {
  auto found = collections.find(update.collection());
  if (found == collections.end()) {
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
  options.set_replace_message_fields(true);
  options.set_replace_repeated_fields(!update.merge_repeated());
  FieldMaskUtil::MergeMessageTo(**changes, update.field_mask(), options, document->get());
  if (key_of_document(collection.schema->primary_key, **document) != *key) {
    return refuse(TransactionError::BAD_REQUEST, "an update cannot change the primary key");
  }
  stored->second = protos::encode(**document);
  return {};
}

Outcome DocumentStore::delete_document(Collections& collections,
                                                      const sdk::Operation::DeleteDocument& remove) {
  auto found = collections.find(remove.collection());
  if (found == collections.end()) {
    return refuse(TransactionError::NOT_FOUND, "collection not found: " + remove.collection());
  }
  auto key = key_of_value(remove.primary_key());
  if (!key) return tl::unexpected(std::move(key.error()));
  if (found->second.documents.erase(*key) == 0) {
    return refuse(TransactionError::NOT_FOUND, "document not found");
  }
  return {};
}

}  // namespace qel::testing::ledger
