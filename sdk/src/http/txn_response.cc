/*
 * Decodes the explorer's answer in two stages. parse_json_tree keeps every member of an object.
 * member_of then takes each required member, refusing one that is missing or repeated, and
 * read_data reads one transaction record. The first failure ends the whole decode, and its message
 * is returned as it stands.
 */
#include "sdk/src/http/txn_response.h"

#include <optional>

#include "sdk/src/http/strict_json.h"

namespace qel {
namespace {

using Decoded = tl::expected<const JsonNode*, std::string>;

// The value of a record's one member `name`: from an object (exactly one such member), or from
// the record's array form (exactly one element).
Decoded member_of(const JsonNode& record, std::string_view name, std::string_view record_name) {
  // In the array form the single element stands for the member, whatever its name. For example,
  // {"data":[[["abc"]]]} decodes to one record whose signer_public_key is "abc".
  if (record.type == JsonNode::Type::Array) {
    if (record.items.size() != 1) {
      return tl::unexpected("invalid length " + std::to_string(record.items.size()) +
                            ", expected struct " + std::string(record_name) +
                            " with 1 element");
    }
    return &record.items.front();
  }
  if (record.type != JsonNode::Type::Object) {
    return tl::unexpected("invalid type: " + std::string(record.type_name()) +
                          ", expected struct " + std::string(record_name));
  }
  // Repeated names are kept by the tree, so {"data":[],"data":[]} fails as a duplicate rather than
  // one copy being taken silently.
  const auto found = record.members_named(name);
  if (found.empty()) return tl::unexpected("missing field `" + std::string(name) + "`");
  if (found.size() > 1) return tl::unexpected("duplicate field `" + std::string(name) + "`");
  return found.front();
}

tl::expected<TxnData, std::string> read_data(const JsonNode& node) {
  auto attributes = member_of(node, "attributes", "TxnData");
  if (!attributes) return tl::unexpected(std::move(attributes.error()));
  auto key = member_of(**attributes, "signer_public_key", "TxnAttributes");
  if (!key) return tl::unexpected(std::move(key.error()));
  // Only a JSON string is accepted; a number is refused even though its text is kept.
  if ((*key)->type != JsonNode::Type::String) {
    return tl::unexpected("invalid type: " + std::string((*key)->type_name()) +
                          ", expected a string");
  }
  return TxnData{TxnAttributes{(*key)->text}};
}

}  // namespace

tl::expected<TxnResponse, std::string> decode_txn_response(std::string_view body) {
  auto root = parse_json_tree(body);
  if (!root) return tl::unexpected(std::move(root.error()));
  auto data = member_of(*root, "data", "TxnResponse");
  if (!data) return tl::unexpected(std::move(data.error()));
  // An empty array is allowed and yields a response with no records.
  if ((*data)->type != JsonNode::Type::Array) {
    return tl::unexpected("invalid type: " + std::string((*data)->type_name()) +
                          ", expected a sequence");
  }
  TxnResponse response;
  // Records are read in reply order; one bad record discards the records already read.
  for (const JsonNode& item : (*data)->items) {
    auto read = read_data(item);
    if (!read) return tl::unexpected(std::move(read.error()));
    response.data.push_back(std::move(*read));
  }
  return response;
}

}  // namespace qel
