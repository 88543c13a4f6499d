#include "qel_cli/src/utils/key_pair.h"

#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <optional>
#include <utility>

#include "qel_cli/src/output.h"
#include "codecs/src/debug_escape.h"
#include "signing/src/ed25519.h"
#include "signing/src/p256.h"

namespace qel::utils {
namespace {

cli::CliResult<std::string> file_exists(std::string_view path) {
  return cli::cli_fail("file exists: " + debug_string(path));
}

// Whether anything at all, a dangling link included, is at `path`.
bool is_taken(std::string_view path) {
  struct stat status {};
  return ::lstat(std::string(path).c_str(), &status) == 0;
}

// The new key's public key; the key itself, and with it its secret, is wiped as it goes.
template <class Key>
cli::CliResult<std::string> public_key_of(signing::Result<Key> key, std::string_view path) {
  if (!key) {
    // Something took the path while the key was made: it stays, and the key is dropped.
    if (key.error().kind() == signing::SigningError::Kind::Io &&
        key.error().io_error() == std::errc::file_exists) {
      return file_exists(path);
    }
    return cli::cli_fail(key.error().to_string());
  }
  return std::string(key->public_key());
}

template <class Key>
cli::CliResult<std::string> document_of(signing::Result<std::pair<std::string, Key>> key) {
  if (!key) return cli::cli_fail(key.error().to_string());
  return std::move(key->first);
}

}  // namespace

cli::CliResult<std::string> create_key_pair(std::string_view path, KeyAlgorithm algorithm) {
  if (is_taken(path)) return file_exists(path);
  const std::optional<std::filesystem::path> file{std::filesystem::path(path)};
  cli::CliResult<std::string> public_key = [&] {
    switch (algorithm) {
      case KeyAlgorithm::P256:
        return public_key_of(signing::P256::new_key_pair(file), path);
      case KeyAlgorithm::Ed25519:
        return public_key_of(signing::Ed25519::new_key_pair(file), path);
      case KeyAlgorithm::Ed25519Ph:
        break;
    }
    return public_key_of(signing::Ed25519::new_key_pair_ph(file), path);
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
