#pragma once

#include <filesystem>
#include <string>

#include <tl/expected.hpp>

namespace qel {

// The client credentials of the token request and where to send it.
struct OauthConfig {
  std::string client_id;
  std::string client_secret;
  std::string base_url;  // "/accesstoken" is appended to it
};

// The token configuration file: its table `oauth`; everything else in the file is ignored.
struct Config {
  OauthConfig oauth;
};

// Why the token configuration could not be read: the file, or its TOML. Never shown to the
// operator (the token request fails silently), and it never quotes the file's values.
struct ConfigError {
  std::string text;
};

// The token configuration file's name, looked for in the current directory.
inline constexpr const char* k_oauth_config_file = "config.toml";

// Reads `path` whole, only when it is the user's own (read_own_file: it names where the client
// secret goes, and the token that comes back is sent with every call), and its TOML into a
// Config: `oauth` must be a table (standard or inline) holding `client_id`, `client_secret` and
// `base_url` as strings.
tl::expected<Config, ConfigError> load_config(const std::filesystem::path& path);

}  // namespace qel
