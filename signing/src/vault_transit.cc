/*
 * Signs data with a key held in Vault's Transit engine and reports failures as SigningError
 * values. VaultTransit::new_ builds a VaultClient, reads the named key under the mount (creating
 * it when the read fails), takes its public key and checks that the key's type suits the chosen
 * algorithm. sign sends a raw payload and sign_prepared_transaction sends a SHA-256 or SHA-512
 * digest, both through sign_data to "{mount}/sign/{key}". decode_vault_signature then strips
 * Vault's "vault:v{n}:" prefix and base64-decodes the rest.
 */
#include "signing/src/vault_transit.h"

#include <fmt/format.h>

#include "codecs/src/base64.h"
#include "codecs/src/debug_escape.h"
#include "codecs/src/percent.h"
#include "signing/src/signing_log.h"
#include "signing/src/vault_answer.h"
#include "signing/src/vault_public_key.h"

namespace qel::signing {
namespace {

constexpr std::string_view k_default_mount = "transit";

std::string_view transit_key_type(Algorithm algorithm) {
  // Every algorithm other than P256_SHA256_ASN1, ED25519_PH_SHA_512 included, maps to an ed25519
  // key.
  return algorithm == Signature::P256_SHA256_ASN1 ? "ecdsa-p256" : "ed25519";
}

// Both Ed25519 variants accept an ed25519 key; any algorithm outside the three cases accepts no
// key type.
bool key_type_suits(std::string_view type, Algorithm algorithm) {
  switch (algorithm) {
    case Signature::P256_SHA256_ASN1:
      return type == "ecdsa-p256";
    case Signature::ED25519:
    case Signature::ED25519_PH_SHA_512:
      return type == "ed25519";
    default:
      return false;
  }
}

// One segment of a Transit path, encoded to stay one segment; "", "." and ".." are refused.
tl::expected<std::string, VaultError> path_segment(std::string_view segment) {
  // The refusal message quotes the segment in its escaped form, so a control character in a name
  // stays readable in logs.
  auto encoded = encode_path_segment(segment);
  if (!encoded) {
    VaultError refused;
    refused.kind = VaultError::Kind::Path;
    refused.message = "path segment " + debug_string(segment) + " is not allowed";
    return tl::unexpected(std::move(refused));
  }
  return std::move(*encoded);
}

// "{mount}/{operation}/{key}", each segment of the mount and the key name percent-encoded, so
// that configured names cannot reach other Vault paths.
tl::expected<std::string, VaultError> transit_path(std::string_view mount,
                                                   std::string_view operation,
                                                   std::string_view key_name) {
  std::string path;
  while (!mount.empty() && mount.front() == '/') mount.remove_prefix(1);
  while (!mount.empty() && mount.back() == '/') mount.remove_suffix(1);
  std::size_t start = 0;
  do {
    std::size_t end = mount.find('/', start);
    auto segment = path_segment(
        mount.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    if (!segment) return tl::unexpected(segment.error());
    path += *segment + "/";
    // npos marks the last segment; otherwise the next segment starts just after the slash.
    start = end == std::string_view::npos ? end : end + 1;
  } while (start != std::string_view::npos);
  auto key = path_segment(key_name);
  if (!key) return tl::unexpected(key.error());
  return path + std::string(operation) + "/" + *key;
}

tl::expected<nlohmann::json, VaultError> read_key(const VaultClient& client,
                                                  const std::string& mount,
                                                  const std::string& key_name) {
  auto path = transit_path(mount, "keys", key_name);
  if (!path) return tl::unexpected(path.error());
  auto answer = client.get(*path);
  // A failed GET is passed on unchanged, so its kind and status reach new_, where any such failure
  // triggers a creation attempt.
  if (!answer) return answer;
  return read_key_data(*answer);
}

tl::expected<nlohmann::json, VaultError> create_key(const VaultClient& client,
                                                    const std::string& mount,
                                                    const std::string& key_name,
                                                    std::string_view type) {
  auto path = transit_path(mount, "keys", key_name);
  if (!path) return tl::unexpected(path.error());
  // Not exportable: the public key is readable without it, and the private key is meant never to
  // leave Vault.
  return client.post(*path, {{"convergent_encryption", false},
                             {"exportable", false},
                             {"allow_plaintext_backup", false},
                             {"type", type}});
}

// For example, the bytes 0x01 and 0xff give "[1, 255]".
std::string byte_list(std::string_view bytes) {
  std::string list = "[";
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i > 0) list += ", ";
    list += std::to_string(static_cast<unsigned char>(bytes[i]));
  }
  return list + "]";
}

void debug_bytes(std::string_view label, std::string_view bytes) {
  // The check comes first so the byte list is built only when a debug record would be written.
  if (should_log(k_vault_log_target, spdlog::level::debug)) {
    write_log(k_vault_log_target, spdlog::level::debug, std::string(label) + byte_list(bytes));
  }
}

}  // namespace

std::optional<std::string> decode_vault_signature(std::string_view text) {
  constexpr std::string_view k_prefix = "vault:v";
  // The text must start with "vault:v" and be followed by at least one digit and a colon; for
  // "vault:v12:..." digits_end stops at 9, which holds the colon, and decoding starts at 10.
  if (text.substr(0, k_prefix.size()) != k_prefix) return std::nullopt;
  std::size_t digits_end = k_prefix.size();
  while (digits_end < text.size() && text[digits_end] >= '0' && text[digits_end] <= '9') {
    ++digits_end;
  }
  if (digits_end == k_prefix.size() || digits_end >= text.size() || text[digits_end] != ':') {
    return std::nullopt;
  }
  // The key version in the prefix is dropped; only the padded base64 after the colon becomes the
  // signature.
  auto bytes = decode_base64_padded(text.substr(digits_end + 1));
  if (!bytes) return std::nullopt;
  return std::move(*bytes);
}

VaultTransit::VaultTransit(VaultClient client, std::string mount, std::string key_name,
                           std::string public_key, Algorithm algorithm)
    : client_(std::move(client)),
      mount_(std::move(mount)),
      key_name_(std::move(key_name)),
      public_key_(std::move(public_key)),
      algorithm_(algorithm) {}

Result<VaultTransit> VaultTransit::new_(std::string address, std::string token,
                                        std::optional<std::string> namespace_,
                                        std::optional<std::string> mount, std::string key_name,
                                        std::optional<Algorithm> algorithm) {
  auto settings =
      build_vault_client_settings(std::move(address), std::move(token), std::move(namespace_));
  if (!settings) {
    // Vault errors are logged in their diagnostic form here and reach the caller only as Internal.
    return tl::unexpected(fail_internal("VaultTransit::new: building client settings",
                                        settings.error().debug_string()));
  }
  auto client = VaultClient::create(std::move(*settings));
  if (!client) {
    return tl::unexpected(fail_internal("VaultTransit::new: creating VaultClient",
                                        client.error().debug_string()));
  }
  // Defaults: mount "transit" and ED25519, whose key type is "ed25519".
  std::string mount_path = mount.value_or(std::string(k_default_mount));
  Algorithm chosen = algorithm.value_or(Signature::ED25519);
  std::string_view type = transit_key_type(chosen);

  // Any failed first read, not only a missing key, leads to a creation attempt.
  auto key_data = read_key(*client, mount_path, key_name);
  if (!key_data) {
    // The create answer's JSON is not inspected; only its success is checked before the second
    // read.
    if (auto created = create_key(*client, mount_path, key_name, type); !created) {
      return tl::unexpected(
          fail_internal("VaultTransit::new: creating key", created.error().debug_string()));
    }
    key_data = read_key(*client, mount_path, key_name);
    if (!key_data) {
      return tl::unexpected(fail_internal("VaultTransit::new: reading key after creation",
                                          key_data.error().debug_string()));
    }
  }
  auto public_key = extract_public_key(*key_data);
  // A successful extract_public_key means the type is "ed25519" or "ecdsa-p256", so the string
  // read below finds a string value.
  if (!public_key) return tl::unexpected(public_key.error());

  // Signing with a key of another type would label every signature with the wrong scheme.
  std::string actual_type = (*key_data)["type"].get<std::string>();
  // For example, an existing ecdsa-p256 key with the default ED25519 algorithm fails here as
  // KeyInvalid, not Internal, even though the key was read or created.
  if (!key_type_suits(actual_type, chosen)) {
    return tl::unexpected(SigningError::key_invalid(
        fmt::format("the Vault key {} is of type {}, which cannot sign {}", debug_string(key_name),
                    actual_type, algorithm_name(chosen))));
  }
  return VaultTransit(std::move(*client), std::move(mount_path), std::move(key_name),
                      std::move(*public_key), chosen);
}

tl::expected<std::string, VaultError> VaultTransit::sign_data(
    const nlohmann::json& request) const {
  // The path is rebuilt from the stored mount and key name on every signing call.
  auto path = transit_path(mount_, "sign", key_name_);
  if (!path) return tl::unexpected(path.error());
  auto answer = client_.post(*path, request);
  if (!answer) return tl::unexpected(answer.error());
  return read_signature_text(*answer);
}

Result<std::string> VaultTransit::sign(std::string_view payload) const {
  // An Ed25519ph key signs only prepared digests; P256 and plain Ed25519 payloads are sent whole
  // for Vault to sign.
  if (algorithm_ == Signature::ED25519_PH_SHA_512) {
    return tl::unexpected(
        SigningError::key_invalid("Ed25519Ph keys must use sign_prepared_transaction"));
  }
  debug_bytes("VaultTransit::sign: signing payload: ", payload);
  auto answer = sign_data({{"input", encode_base64(payload)}});
  if (!answer) {
    return tl::unexpected(
        fail_internal("VaultTransit::sign: signing payload", answer.error().debug_string()));
  }
  auto signature = decode_vault_signature(*answer);
  // An answer whose text lacks the "vault:v{n}:" form or valid base64 gives Internal with no
  // record logged here.
  if (!signature) return tl::unexpected(SigningError::internal());
  debug_bytes("VaultTransit::sign: decoded signature: ", *signature);
  return std::move(*signature);
}

Result<std::string> VaultTransit::sign_prepared_transaction(
    const PreparedTransaction& prepared) const {
  // Plain Ed25519 cannot sign a digest; the other two algorithms each accept only their own digest
  // type.
  if (algorithm_ == Signature::ED25519) {
    return tl::unexpected(
        SigningError::key_invalid("plain Ed25519 does not support digest signing"));
  }
  bool p256 = algorithm_ == Signature::P256_SHA256_ASN1 &&
              prepared.digest_type() == DigestType::Sha256;
  bool ed25519ph = algorithm_ == Signature::ED25519_PH_SHA_512 &&
                   prepared.digest_type() == DigestType::Sha512;
  // For example, a P256 key with a SHA-512 digest matches neither case and fails as Internal.
  if (!p256 && !ed25519ph) {
    return tl::unexpected(fail_internal_text(
        "VaultTransit", "algorithm and digest type mismatch or unsupported"));
  }
  // prehashed tells Vault the input is already a digest, and hash_algorithm names which one it is.
  nlohmann::json request = {{"hash_algorithm", p256 ? "sha2-256" : "sha2-512"},
                            {"input", encode_base64(prepared.digest_bytes())},
                            {"prehashed", true}};
  // ASN.1 marshaling is requested for P-256 only; Ed25519ph sends no marshaling option.
  if (p256) request["marshaling_algorithm"] = "asn1";
  write_log(k_vault_log_target, spdlog::level::debug,
            "VaultTransit::sign_prepared: sending digest to Vault");
  auto answer = sign_data(request);
  if (!answer) {
    return tl::unexpected(fail_internal("VaultTransit::sign_prepared: signing digest via Vault",
                                        answer.error().debug_string()));
  }
  auto signature = decode_vault_signature(*answer);
  if (!signature) return tl::unexpected(SigningError::internal());
  return std::move(*signature);
}

}  // namespace qel::signing
