/*
 * Checks each metadata key and value against gRPC's rules before adding them to a client call. A
 * refused entry becomes an INTERNAL status and nothing is added. The key is tested first, and the
 * value rule depends on whether the key ends in "-bin".
 */
#include "protos/src/call_metadata.h"

#include <algorithm>
#include <string>

namespace qel::protos {
namespace {

constexpr std::string_view k_binary_suffix = "-bin";
constexpr std::string_view k_invalid_metadata_key = "failed to parse metadata key";

bool is_key_byte(char c) {
  // Lower case only: a key with any upper-case letter is refused.
  return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.';
}

bool is_text_value_byte(char c) {
  const auto byte = static_cast<unsigned char>(c);
  // The unsigned cast makes bytes of 0x80 and above compare as large values, so they are refused.
  return byte >= 0x20 && byte <= 0x7E;
}

}  // namespace

bool is_metadata_key(std::string_view key) {
  // An empty key is refused; all_of alone would accept it.
  return !key.empty() && std::all_of(key.begin(), key.end(), is_key_byte);
}

bool is_metadata_value(std::string_view key, std::string_view value) {
  // A "-bin" key takes any bytes, including NUL and bytes of 0x80 and above; the key itself is
  // checked separately, by add_metadata.
  if (key.ends_with(k_binary_suffix)) return true;
  return std::all_of(value.begin(), value.end(), is_text_value_byte);
}

grpc::Status add_metadata(grpc::ClientContext& context, std::string_view key,
                          std::string_view value) {
  // Checking the key first means an entry with both a bad key and a bad value reports the key.
  if (!is_metadata_key(key)) {
    return {grpc::StatusCode::INTERNAL, std::string(k_invalid_metadata_key)};
  }
  if (!is_metadata_value(key, value)) {
    return {grpc::StatusCode::INTERNAL, std::string(k_invalid_metadata_value)};
  }
  // The views are copied into owned strings for AddMetadata.
  context.AddMetadata(std::string(key), std::string(value));
  return grpc::Status::OK;
}

}  // namespace qel::protos
