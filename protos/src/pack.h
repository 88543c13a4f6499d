#pragma once

#include <concepts>
#include <string>
#include <utility>

#include "protos/src/codec.h"
#include "protos/src/collection.h"
#include "sdk/model/model.pb.h"
#include "sdk/rbac.pb.h"

namespace qel::protos {

// The collection that holds documents of a storable record type, as `COLLECTION`.
template <class T>
struct PackTraits;

template <>
struct PackTraits<sdk::RoleBinding> {
  static constexpr Collection COLLECTION = Collection::RoleBindings;
};
template <>
struct PackTraits<sdk::Role> {
  static constexpr Collection COLLECTION = Collection::Roles;
};
template <>
struct PackTraits<sdk::model::AccountSet> {
  static constexpr Collection COLLECTION = Collection::AccountSets;
};
template <>
struct PackTraits<sdk::model::AccountMetadata> {
  static constexpr Collection COLLECTION = Collection::AccountMetadata;
};
template <>
struct PackTraits<sdk::model::Bank> {
  static constexpr Collection COLLECTION = Collection::Banks;
};

// Makes `id` the role binding's id (field 1), dropping the old one.
void set_id(sdk::RoleBinding& document, std::string id);
// Makes `id` the role's id (field 1), dropping the old one.
void set_id(sdk::Role& document, std::string id);
// Makes `id` the account set's id (field 7), dropping the old one.
void set_id(sdk::model::AccountSet& document, std::string id);
// Makes `id` the account metadata's id (field 12), dropping the old one.
void set_id(sdk::model::AccountMetadata& document, std::string id);
// Makes `id` the bank's id (field 1), dropping the old one.
void set_id(sdk::model::Bank& document, std::string id);

// A record that is stored as a document: it names its collection and its id can be replaced.
template <class T>
concept Pack = std::derived_from<T, google::protobuf::Message> &&
               requires(T& document, std::string id) {
                 { PackTraits<T>::COLLECTION } -> std::convertible_to<Collection>;
                 set_id(document, std::move(id));
               };

// The document's stored bytes: its encoding, written into one buffer of the exact length.
template <Pack T>
std::string pack(const T& document) {
  return encode(document);
}

}  // namespace qel::protos
