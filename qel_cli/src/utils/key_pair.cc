#include "qel_cli/src/utils/key_pair.h"

#include <filesystem>
#include <optional>
#include <utility>

#include "qel_cli/src/output.h"
#include "codecs/src/debug_escape.h"
#include "signing/src/ed25519.h"
#include "signing/src/p256.h"

namespace qel::utils {
namespace {

// The new key's public key; the key itself, and with it its secret, is wiped as it goes.
template <class Key>
cli::CliResult<std::string> public_key_of(signing::Result<Key> key) {
  if (!key) return cli::cli_fail(key.error().to_string());
  return std::string(key->public_key());
}

template <class Key>
cli::CliResult<std::string> document_of(signing::Result<std::pair<std::string, Key>> key) {
  if (!key) return cli::cli_fail(key.error().to_string());
  return std::move(key->first);
}

}  // namespace

cli::CliResult<std::string> create_key_pair(std::string_view path, KeyAlgorithm algorithm) {
  const std::optional<std::filesystem::path> file{std::filesystem::path(path)};
  cli::CliResult<std::string> public_key = [&] {
    switch (algorithm) {
      case KeyAlgorithm::P256:
        return public_key_of(signing::P256::new_key_pair(file));
      case KeyAlgorithm::Ed25519:
        return public_key_of(signing::Ed25519::new_key_pair(file));
      case KeyAlgorithm::Ed25519Ph:
        break;
    }
    return public_key_of(signing::Ed25519::new_key_pair_ph(file));
  }();
  if (!public_key) return public_key;
  cli::write_stderr("created key pair file: " + debug_string(path) + "\n");
  return public_key;
}

cli::CliResult<std::string> create_exportable_key_pair(KeyAlgorithm algorithm) {
  if (algorithm == KeyAlgorithm::P256) {
    return document_of(signing::P256::new_key_pair_exportable());
  }
  return document_of(signing::Ed25519::new_key_pair_exportable());
}

}  // namespace qel::utils
