#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "qel_cli/src/cli_error.h"

namespace qel::cli {

// The configuration file that `Config::new_` reads from the current directory.
inline constexpr std::string_view k_config_file = "cli_config.toml";

// One named profile of the configuration file.
struct Profile {
  std::string key;  // signing key: base64 of a PKCS#8 document; every profile must have one
  std::optional<std::string> addr;
  std::optional<std::string> vault_addr;
  std::optional<std::string> vault_token;
  std::optional<std::string> vault_key_name;
  std::optional<std::string> vault_mount;
  std::optional<std::string> vault_namespace;
};

// The contents of cli_config.toml: defaults for the global options. Every key is optional; a
// run without the file behaves as if every key were absent.
struct Config {
  std::optional<std::string> addr;  // ledger server, host[:port]
  std::optional<std::string> key;   // signing key: base64 of a PKCS#8 document
  std::map<std::string, Profile> profile;
  std::optional<std::string> vault_addr;
  std::optional<std::string> vault_token;
  std::optional<std::string> vault_key_name;
  std::optional<std::string> vault_mount;
  std::optional<std::string> vault_namespace;
  std::optional<std::string> ca_cert;  // extra trusted root certificates, PEM
  bool has_file = false;               // whether a file was found and read

  // Reads ./cli_config.toml. No file, an unreadable one or one that is no regular file give the
  // empty configuration; a file that is not the user's own or that others may write (see
  // read_own_file), a syntax error or a value of the wrong kind fails: "cli_config.toml is
  // owned by another user (uid 65534): not read".
  static CliResult<Config> new_();
  // Reads the bytes of a configuration file (a leading byte-order mark is skipped and invalid
  // UTF-8 is replaced, neither is an error).
  static CliResult<Config> from_bytes(std::string_view bytes);

  // Fails when `--profile` names a profile that the file does not hold (or there is no file):
  // a misspelled name would otherwise send signed requests with the top-level settings.
  // "profile \"stagign\" not found in cli_config.toml (profiles: \"prod\", \"staging\")".
  CliResult<void> check_profile(const std::optional<std::string>& name) const;
  // The profile that `--profile` names, compared byte for byte; null without a name (a name the
  // file does not hold has been refused by check_profile).
  const Profile* find_profile(const std::optional<std::string>& name) const;
};

}  // namespace qel::cli
