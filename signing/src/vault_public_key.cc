/*
 * Picks the public key of the newest version from a Vault Transit key read and returns it as raw
 * bytes. extract_public_key chooses the entry with the highest numeric version, then decodes it by
 * the key's "type": ed25519 keys are trimmed base64, and ecdsa-p256 keys are PEM that
 * p256_point_of_pem checks and converts through OpenSSL. Every failure is logged and returned as
 * an Internal SigningError.
 */
#include "signing/src/vault_public_key.h"

#include <charconv>
#include <cstdint>
#include <memory>

#include <openssl/bio.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include "codecs/src/base64.h"
#include "signing/src/ecdsa_p256.h"
#include "signing/src/openssl_error.h"
#include "signing/src/openssl_ptr.h"
#include "signing/src/signing_log.h"

namespace qel::signing {
namespace {

constexpr std::string_view k_context = "extract_public_key";

// A version text as an unsigned decimal number with an optional "+"; anything else ranks as 0.
std::uint64_t version_number(std::string_view text) {
  // For example, "+3" gives 3, while "v2", "-1", "+" and "" give 0; a number above the uint64
  // range also gives 0.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  std::uint64_t value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || text.empty()) return 0;
  return value;
}

// An empty object passes this check, which is why extract_public_key tests for no keys separately.
bool is_asymmetric(const nlohmann::json& keys) {
  if (!keys.is_object()) return false;
  for (const auto& [version, entry] : keys.items()) {
    if (!entry.is_object() || !entry.contains("public_key") || !entry["public_key"].is_string()) {
      return false;
    }
  }
  return true;
}

std::string_view trim(std::string_view text) {
  constexpr std::string_view k_space = " \t\n\r\f\v";
  auto first = text.find_first_not_of(k_space);
  if (first == std::string_view::npos) return {};
  // An all-space text gives an empty view; otherwise both ends are cut, so " ab\n" becomes "ab".
  return text.substr(first, text.find_last_not_of(k_space) - first + 1);
}

Result<std::string> p256_point_of_pem(const std::string& pem) {
  std::unique_ptr<BIO, decltype(&BIO_free)> bio(
      BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())), BIO_free);
  // A failed BIO allocation falls through to the same "not a PEM public key" failure as a bad PEM.
  Pkey pkey(bio ? PEM_read_bio_PUBKEY(bio.get(), nullptr, nullptr, nullptr) : nullptr);
  if (!pkey) {
    return tl::unexpected(fail_internal("extract_public_key: p256 pem parse",
                                        take_openssl_error("not a PEM public key")));
  }
  char group[64] = {};
  std::size_t group_len = 0;
  unsigned char point[133] = {};
  std::size_t point_len = 0;
  // The checks run left to right and stop at the first failure: the key must be EC, on the
  // prime256v1 group, and must yield its encoded public point.
  if (EVP_PKEY_get_base_id(pkey.get()) != EVP_PKEY_EC ||
      EVP_PKEY_get_utf8_string_param(pkey.get(), OSSL_PKEY_PARAM_GROUP_NAME, group, sizeof group,
                                     &group_len) != 1 ||
      std::string_view(group, group_len) != "prime256v1" ||
      EVP_PKEY_get_octet_string_param(pkey.get(), OSSL_PKEY_PARAM_PUB_KEY, point, sizeof point,
                                      &point_len) != 1) {
    return tl::unexpected(fail_internal("extract_public_key: p256 pem parse",
                                        take_openssl_error("not a P-256 public key")));
  }
  // The point's bytes as OpenSSL returned them go to ecdsa_p256::uncompressed_point, whose error
  // text becomes the logged detail.
  auto uncompressed = ecdsa_p256::uncompressed_point(
      std::string_view(reinterpret_cast<const char*>(point), point_len));
  if (!uncompressed) {
    return tl::unexpected(fail_internal("extract_public_key: p256 pem parse", uncompressed.error()));
  }
  return std::string(uncompressed->begin(), uncompressed->end());
}

}  // namespace

Result<std::string> extract_public_key(const nlohmann::json& key_data) {
  // A missing "keys" member becomes JSON null, which is_asymmetric refuses.
  const nlohmann::json& keys =
      key_data.is_object() && key_data.contains("keys") ? key_data["keys"] : nlohmann::json();
  if (!is_asymmetric(keys)) {
    return tl::unexpected(fail_internal_text(k_context, "unexpected key data type"));
  }
  if (keys.empty()) return tl::unexpected(fail_internal_text(k_context, "missing keys"));

  // The newest version; of equal numbers the one met later wins.
  const nlohmann::json* newest = nullptr;
  std::uint64_t newest_version = 0;
  // nlohmann::json objects list their keys in sorted text order, so "10" comes before "9";
  // comparing the numbers instead picks version 10.
  for (const auto& [version, entry] : keys.items()) {
    std::uint64_t number = version_number(version);
    // With >= the later of two equal numbers wins, so versions that all parse as 0 leave the last
    // one listed.
    if (newest == nullptr || number >= newest_version) {
      newest = &entry;
      newest_version = number;
    }
  }
  const std::string& public_key = (*newest)["public_key"].get_ref<const std::string&>();

  std::string type;
  // A missing or non-string type leaves an empty text, which ends as "unsupported key type".
  if (key_data.contains("type") && key_data["type"].is_string()) type = key_data["type"];
  if (type == "ed25519") {
    // Spaces around the base64 text are cut before decoding, and the decoder requires padding.
    auto bytes = decode_base64_padded(trim(public_key));
    if (!bytes) {
      return tl::unexpected(
          fail_internal("extract_public_key: ed25519 base64", "InvalidBase64"));
    }
    return std::move(*bytes);
  }
  if (type == "ecdsa-p256") return p256_point_of_pem(public_key);
  return tl::unexpected(fail_internal_text(k_context, "unsupported key type"));
}

}  // namespace qel::signing
