/*
 * Chooses the run's signer from three kinds of source in a fixed order: a key file, then a
 * complete Vault source, then a key text. Each path yields a SignerSelection. Key files and key
 * texts give a local KeyPair and keep its DER in raw_key. Vault gives a VaultTransit signer and
 * clears local_keys. get_vault_params picks the first source that holds an address, a token and a
 * key name. load_key reads a key file within k_key_file_bound.
 */
#include "qel_cli/src/context/signer_selection.h"

#include <stdlib.h>

#include <cctype>

#include "codecs/src/base64.h"
#include "codecs/src/read_file.h"
#include "codecs/src/utf8.h"
#include "qel_cli/src/utils/bounded_read.h"
#include "signing/src/ed25519.h"
#include "signing/src/key_pair.h"
#include "signing/src/vault_transit.h"

namespace qel::cli {
namespace {

using signing::Algorithm;
using signing::Signature;

// A signer made from a key text, for the signing error's message on failure.
CliResult<std::shared_ptr<const signing::DynSigner>> key_pair_from(std::string_view base64) {
  // The text is parsed as base64 key material, and a failure carries the signing library's own
  // text.
  auto pair = signing::KeyPair::from_str(base64);
  if (!pair) return cli_fail(pair.error().to_string());
  return std::make_shared<const signing::KeyPair>(std::move(*pair));
}

CliResult<SignerSelection> from_key_file(const GlobalOptions& options) {
  auto der = load_key(*options.key_file);
  if (!der) return tl::unexpected(std::move(der.error()));
  SignerSelection selection;
  // The DER is kept for every key file, whether or not --key-algorithm is given.
  selection.raw_key = *der;
  if (!options.key_algorithm) {
    // Without --key-algorithm the key type is whatever the DER encodes, reached through the same
    // base64 text path as a configured key.
    auto signer = key_pair_from(encode_base64(*der));
    if (!signer) return tl::unexpected(std::move(signer.error()));
    selection.signer = std::move(*signer);
    return selection;
  }
  // The comparison is exact, so "Ed25519ph" is rejected here even though vault_algorithm accepts
  // any case.
  if (*options.key_algorithm != "ed25519ph") {
    return cli_fail("invalid value '" + *options.key_algorithm +
                    "' for --key-algorithm: only 'ed25519ph' is supported");
  }
  // The DER is first parsed as an ordinary key, only so a P-256 key is rejected before the
  // prehashed Ed25519 signer is built.
  auto pair = signing::KeyPair::from_str(encode_base64(*der));
  if (!pair) return cli_fail(pair.error().to_string());
  if (pair->is_p256()) return cli_fail("P256 key is incompatible with --key-algorithm ed25519ph");
  auto prehashed = signing::Ed25519::from_pkcs8_ph(*der);
  if (!prehashed) return cli_fail(prehashed.error().to_string());
  selection.signer = std::make_shared<const signing::KeyPair>(std::move(*prehashed));
  return selection;
}

CliResult<Algorithm> vault_algorithm(const std::optional<std::string>& option) {
  // A missing --vault-algorithm means "ed25519"; the name is lowercased, so "P256" and "p256" both
  // select P256_SHA256_ASN1.
  std::string name = option.value_or("ed25519");
  for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (name == "p256") return Signature::P256_SHA256_ASN1;
  if (name == "ed25519") return Signature::ED25519;
  if (name == "ed25519ph") return Signature::ED25519_PH_SHA_512;
  return cli_fail("unsupported vault algorithm: " + name);
}

CliResult<SignerSelection> from_vault(const GlobalOptions& options, VaultParams params) {
  auto algorithm = vault_algorithm(options.vault_algorithm);
  if (!algorithm) return tl::unexpected(std::move(algorithm.error()));
  auto vault = signing::VaultTransit::new_(
      std::move(params.addr), std::move(params.token), std::move(params.namespace_),
      params.mount.value_or("transit"), std::move(params.key_name), *algorithm);
  if (!vault) return cli_fail("failed to initialize vault signer: " + vault.error().to_string());
  SignerSelection selection;
  selection.signer = std::make_shared<const signing::VaultTransit>(std::move(*vault));
  // A Vault signer holds no local key, so raw_key stays empty.
  selection.local_keys = false;
  return selection;
}

// The key text of the chosen profile, the top level or QEL_SIGNING_KEY, in that order.
std::optional<std::string> key_text(const GlobalOptions& options, const Config& config) {
  // A found profile wins even when its key is absent; the top-level key and QEL_SIGNING_KEY are
  // then never consulted.
  if (const Profile* profile = config.find_profile(options.profile)) return profile->key;
  if (config.key) return config.key;
  const char* env = ::getenv("QEL_SIGNING_KEY");
  // An environment value that is not valid UTF-8 is treated as unset.
  if (env != nullptr && is_valid_utf8(env)) return std::string(env);
  return std::nullopt;
}

CliResult<SignerSelection> from_key_text(const std::string& text) {
  // The text is decoded here only to fill raw_key, and a decode error is returned before any key
  // parsing.
  auto der = decode_base64(text);
  if (!der) return tl::unexpected(CliError(der.error()));
  auto signer = key_pair_from(text);
  if (!signer) return tl::unexpected(std::move(signer.error()));
  SignerSelection selection;
  selection.signer = std::move(*signer);
  selection.raw_key = std::move(*der);
  return selection;
}

// One source's settings when it holds address, token and key name.
std::optional<VaultParams> complete(const std::optional<std::string>& addr,
                                    const std::optional<std::string>& token,
                                    const std::optional<std::string>& key_name,
                                    const std::optional<std::string>& mount,
                                    const std::optional<std::string>& namespace_) {
  // A source missing any of these three is skipped whole; mount and namespace stay optional.
  if (!addr || !token || !key_name) return std::nullopt;
  return VaultParams{mount, *addr, *token, *key_name, namespace_};
}

}  // namespace

std::optional<VaultParams> get_vault_params(const GlobalOptions& o, const Config& config) {
  if (auto params = complete(o.vault_addr, o.vault_token, o.vault_key_name, o.vault_mount,
                             o.vault_namespace)) {
    return params;
  }
  // The profile is checked only when find_profile finds the chosen one.
  if (const Profile* p = config.find_profile(o.profile)) {
    if (auto params = complete(p->vault_addr, p->vault_token, p->vault_key_name, p->vault_mount,
                               p->vault_namespace)) {
      return params;
    }
  }
  return complete(config.vault_addr, config.vault_token, config.vault_key_name, config.vault_mount,
                  config.vault_namespace);
}

CliResult<std::string> load_key(const std::string& path) {
  auto file = ReadOnlyFile::open(path);
  // Every open failure gives the same message, whatever the system's reason.
  if (!file) return cli_fail("file not found: " + path);
  return bytes_or_error(read_within(*file, k_key_file_bound, path));
}

CliResult<SignerSelection> init_signer(const GlobalOptions& options, const Config& config) {
  // A key file takes precedence even when Vault settings are complete.
  if (options.key_file) return from_key_file(options);
  if (auto vault = get_vault_params(options, config)) return from_vault(options, std::move(*vault));
  if (auto text = key_text(options, config)) return from_key_text(*text);
  // With no source, the selection has a null signer and local_keys stays true.
  return SignerSelection{};
}

}  // namespace qel::cli
