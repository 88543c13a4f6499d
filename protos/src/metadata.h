#pragma once

#include <concepts>
#include <optional>
#include <string_view>

#include <google/protobuf/any.pb.h>
#include <google/protobuf/message.h>

#include "sdk/metadata.pb.h"

namespace qel::protos {

// The type URL under which a metadata record travels in a transfer step, and whether `any`
// packs it. The URL is the record's full name with no prefix, except TokenWithdraw's.
template <class M>
struct MetadataTraits;

template <>
struct MetadataTraits<sdk::metadata::Attachment> {
  static constexpr std::string_view TYPE_URL = "qel.sdk.metadata.Attachment";
  static constexpr bool PACKED = false;
};
template <>
struct MetadataTraits<sdk::metadata::Memo> {
  static constexpr std::string_view TYPE_URL = "qel.sdk.metadata.Memo";
  static constexpr bool PACKED = true;
};
template <>
struct MetadataTraits<sdk::metadata::Fee> {
  static constexpr std::string_view TYPE_URL = "qel.sdk.metadata.Fee";
  static constexpr bool PACKED = false;
};
template <>
struct MetadataTraits<sdk::metadata::Withdraw> {
  static constexpr std::string_view TYPE_URL = "qel.sdk.metadata.Withdraw";
  static constexpr bool PACKED = false;
};
template <>
struct MetadataTraits<sdk::metadata::Deposit> {
  static constexpr std::string_view TYPE_URL = "qel.sdk.metadata.Deposit";
  static constexpr bool PACKED = false;
};
template <>
struct MetadataTraits<sdk::metadata::Contract> {
  static constexpr std::string_view TYPE_URL = "qel.sdk.metadata.Contract";
  static constexpr bool PACKED = true;
};
template <>
struct MetadataTraits<sdk::metadata::SelfTransfer> {
  static constexpr std::string_view TYPE_URL = "qel.sdk.metadata.SelfTransfer";
  static constexpr bool PACKED = false;
};
template <>
struct MetadataTraits<sdk::metadata::RebalanceTransfer> {
  static constexpr std::string_view TYPE_URL = "qel.sdk.metadata.RebalanceTransfer";
  static constexpr bool PACKED = false;
};
// The ledger knows token withdrawals under this name; there is no metadata record OfflineToken.
template <>
struct MetadataTraits<sdk::metadata::TokenWithdraw> {
  static constexpr std::string_view TYPE_URL = "qel.sdk.metadata.OfflineToken";
  static constexpr bool PACKED = true;
};
template <>
struct MetadataTraits<sdk::metadata::OfflineTransfer> {
  static constexpr std::string_view TYPE_URL = "qel.sdk.metadata.OfflineTransfer";
  static constexpr bool PACKED = true;
};

// A metadata record that can be read back from a step's entry.
template <class M>
concept MetadataExt = requires {
  { MetadataTraits<M>::TYPE_URL } -> std::convertible_to<std::string_view>;
};

// A metadata record that the client packs into a step's entry.
template <class M>
concept Metadata = MetadataExt<M> && MetadataTraits<M>::PACKED;

// The entry with `type_url` and the record's encoding as its value.
google::protobuf::Any pack_metadata(std::string_view type_url,
                                    const google::protobuf::Message& record);

// True when the entry's type URL is exactly `type_url` and its value decodes into `record`.
bool unpack_metadata(const google::protobuf::Any& entry, std::string_view type_url,
                     google::protobuf::Message& record);

// The record's type URL.
template <MetadataExt M>
constexpr std::string_view type_url() {
  return MetadataTraits<M>::TYPE_URL;
}

// Packs the record into a new step metadata entry; cannot fail.
template <Metadata M>
google::protobuf::Any any(const M& record) {
  return pack_metadata(MetadataTraits<M>::TYPE_URL, record);
}

// The record of kind M held in the entry, or nothing when the entry is of another kind or its
// value does not decode; the two cases are not told apart and nothing is reported.
template <MetadataExt M>
std::optional<M> protobuf(const google::protobuf::Any& entry) {
  M record;
  if (!unpack_metadata(entry, MetadataTraits<M>::TYPE_URL, record)) return std::nullopt;
  return record;
}

// A memo holding a copy of `text`, not yet packed.
sdk::metadata::Memo memo(std::string_view text);

}  // namespace qel::protos
