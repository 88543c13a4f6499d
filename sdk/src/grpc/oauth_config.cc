/*
 * Loads the token configuration: the file is read under k_config_file_bound, parsed as TOML, and
 * the oauth table's three strings fill a Config; each failure becomes a ConfigError naming the
 * file, the parse error or the key, never a value.
 */
#include "sdk/src/grpc/oauth_config.h"

#include <toml++/toml.h>

#include "codecs/src/read_file.h"

namespace qel {
namespace {

tl::expected<std::string, ConfigError> string_key(const toml::table& table, const char* key) {
  const toml::node* node = table.get(key);
  // A key of another type, an integer say, fails like a missing one.
  if (node == nullptr || !node->is_string()) {
    return tl::unexpected(ConfigError{std::string("oauth.") + key + " is missing or not a string"});
  }
  return node->as_string()->get();
}

}  // namespace

tl::expected<Config, ConfigError> load_config(const std::filesystem::path& path) {
  auto text = read_own_file(path, k_config_file_bound, path.string());
  if (!text) {
    ReadFailure& failure = text.error();
    // An ownership refusal outranks an over-bound read.
    if (failure.refused) return tl::unexpected(ConfigError{std::move(*failure.refused)});
    return tl::unexpected(
        ConfigError{std::move(failure.over_bound).value_or("cannot read " + path.string())});
  }
  toml::table document;
  try {
    document = toml::parse(*text, path.string());
  } catch (const toml::parse_error& error) {
    return tl::unexpected(ConfigError{std::string(error.description())});
  } catch (const std::exception& error) {
    return tl::unexpected(ConfigError{error.what()});
  }
  const toml::table* oauth = document["oauth"].as_table();
  if (oauth == nullptr) return tl::unexpected(ConfigError{"no table oauth"});
  Config config;
  // The first missing key ends the load, so a file lacking both client_id and base_url reports
  // client_id.
  for (auto [key, field] : {std::pair{"client_id", &config.oauth.client_id},
                            std::pair{"client_secret", &config.oauth.client_secret},
                            std::pair{"base_url", &config.oauth.base_url}}) {
    auto value = string_key(*oauth, key);
    if (!value) return tl::unexpected(std::move(value.error()));
    *field = std::move(*value);
  }
  return config;
}

}  // namespace qel
