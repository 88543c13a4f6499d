/*
 * Reads the CLI's TOML configuration into Config and its named profiles, and answers profile
 * lookups by name. Config::new_ reads the file, turning a missing or unreadable file into the
 * empty configuration and a refused one into an error. from_bytes drops a byte-order mark, repairs
 * UTF-8 and parses the TOML, then read_config walks a fixed list of root keys and reads each
 * scalar as text. Type errors name the value found and its dotted key path. find_profile reports
 * an unknown name only as null, so callers run check_profile first.
 */
#include "qel_cli/src/context/config.h"

#include <toml++/toml.h>

#include <array>
#include <charconv>
#include <cmath>
#include <sstream>

#include "codecs/src/debug_escape.h"
#include "codecs/src/read_file.h"
#include "qel_cli/src/utils/bounded_read.h"
#include "qel_cli/src/utils/lossy_utf8.h"

namespace qel::cli {
namespace {

using TextField = std::optional<std::string>;

// A number as plain decimal text without exponent, in its shortest exact form: 1.0 is "1".
std::string plain_decimal(double value) {
  // NaN and the infinities have no digits to place, so they get fixed words.
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  std::array<char, 64> buffer{};
  // Scientific form with no precision gives the shortest digits that read back exactly: 1.0
  // becomes "1e+00" and 0.05 becomes "5e-02".
  const auto end = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                 std::chars_format::scientific)
                       .ptr;
  const std::string_view text(buffer.data(), static_cast<std::size_t>(end - buffer.data()));
  // Every finite value in scientific form holds an 'e', which splits the mantissa from the
  // exponent.
  const std::size_t e = text.find('e');
  std::string_view mantissa = text.substr(0, e);
  const int exponent = std::stoi(std::string(text.substr(e + 1)));
  std::string sign;
  if (!mantissa.empty() && mantissa.front() == '-') {
    sign = "-";
    mantissa.remove_prefix(1);
  }
  // Only the digits are kept; the exponent alone decides where the point goes below.
  std::string digits;
  for (char c : mantissa) {
    if (c != '.') digits.push_back(c);
  }
  // A negative exponent puts -exponent-1 zeros after "0.": for "5e-02" that is one zero, giving
  // "0.05".
  if (exponent < 0)
    return sign + "0." + std::string(static_cast<std::size_t>(-exponent - 1), '0') + digits;
  // `whole` is the count of digits before the point. "1.25e+01" gives digits "125" and whole 2, so
  // "12.5"; "1e+03" gives "1" padded with zeros to "1000".
  const auto whole = static_cast<std::size_t>(exponent) + 1;
  if (digits.size() <= whole) return sign + digits + std::string(whole - digits.size(), '0');
  return sign + digits.substr(0, whole) + "." + digits.substr(whole);
}

// A TOML value's text form (date-times as TOML writes them).
template <class T>
std::string toml_text(const toml::node& node) {
  // Streaming the value uses the TOML library's own formatting of dates and times.
  std::ostringstream out;
  out << *node.as<T>();
  return out.str();
}

// How a reader's type error names the value found: "integer `5`", "string \"x\"", "map".
std::string found(const toml::node& node) {
  switch (node.type()) {
    case toml::node_type::table:
      return "map";
    case toml::node_type::array:
      return "sequence";
    case toml::node_type::string:
      return "string " + debug_string(node.as_string()->get());
    case toml::node_type::integer:
      return "integer `" + std::to_string(node.as_integer()->get()) + "`";
    case toml::node_type::floating_point: {
      const double value = node.as_floating_point()->get();
      std::string text = plain_decimal(value);
      // A float that prints without a point gets ".0" so it still reads as floating point: 1.0
      // gives "1.0". NaN and the infinities stay as they are.
      if (std::isfinite(value) && text.find('.') == std::string::npos) text += ".0";
      return "floating point `" + text + "`";
    }
    case toml::node_type::boolean:
      return std::string("boolean `") + (node.as_boolean()->get() ? "true" : "false") + "`";
    case toml::node_type::date:
      return "string " + debug_string(toml_text<toml::date>(node));
    case toml::node_type::time:
      return "string " + debug_string(toml_text<toml::time>(node));
    case toml::node_type::date_time:
      return "string " + debug_string(toml_text<toml::date_time>(node));
    default:
      // Any other node type, the empty node included.
      return "unit value";
  }
}

CliError invalid_type(const toml::node& node, std::string_view expected, const std::string& path) {
  return CliError::message("invalid type: " + found(node) + ", expected " + std::string(expected) +
                           " for key `" + path + "`");
}

// Any scalar as text; a table or an array is an error naming the key path.
CliResult<std::string> read_text(const toml::node& node, const std::string& path) {
  // Every scalar kind is accepted and turned into text, so `addr = 8080` reads as "8080" and
  // `true` as "true".
  switch (node.type()) {
    case toml::node_type::string:
      return node.as_string()->get();
    case toml::node_type::integer:
      return std::to_string(node.as_integer()->get());
    case toml::node_type::floating_point:
      return plain_decimal(node.as_floating_point()->get());
    case toml::node_type::boolean:
      return std::string(node.as_boolean()->get() ? "true" : "false");
    case toml::node_type::date:
      return toml_text<toml::date>(node);
    case toml::node_type::time:
      return toml_text<toml::time>(node);
    case toml::node_type::date_time:
      return toml_text<toml::date_time>(node);
    case toml::node_type::array:
      // Only an array names the file as well, as the configuration reader words it.
      return cli_fail(invalid_type(node, "a string", path).to_string() + " in " +
                      std::string(k_config_file));
    // Tables and any remaining type fail without naming the file.
    default:
      return tl::unexpected(invalid_type(node, "a string", path));
  }
}

// Reads `key` of `table` into `field` when present.
CliResult<void> read_key(const toml::table& table, std::string_view key, const std::string& prefix,
                         TextField& field) {
  // An absent key leaves `field` as it was and is no error.
  const toml::node* node = table.get(key);
  if (node == nullptr) return {};
  auto text = read_text(*node, prefix + std::string(key));
  if (!text) return tl::unexpected(std::move(text.error()));
  field = std::move(*text);
  return {};
}

// The profile fields in declaration order, the order of a profile written as an array.
constexpr std::array<std::string_view, 7> k_profile_fields = {
    "key", "addr", "vault_addr", "vault_token", "vault_key_name", "vault_mount", "vault_namespace"};

// The slots line up index for index with k_profile_fields. `key` is a separate optional because
// Profile::key is a plain string and its absence must be detected.
std::array<TextField*, 7> profile_slots(Profile& p, TextField& key) {
  return {&key,           &p.addr,           &p.vault_addr, &p.vault_token, &p.vault_key_name,
          &p.vault_mount, &p.vault_namespace};
}

CliResult<Profile> read_profile(const toml::node& node, const std::string& path) {
  Profile profile;
  TextField key;
  const auto slots = profile_slots(profile, key);
  // In table form each of the seven names is looked up; other keys in the profile are not read.
  if (const toml::table* table = node.as_table()) {
    for (std::size_t i = 0; i < k_profile_fields.size(); ++i) {
      auto read = read_key(*table, k_profile_fields[i], path + ".", *slots[i]);
      if (!read) return tl::unexpected(std::move(read.error()));
    }
    // Only the table form needs this check; the array form always fills position 0, which is the
    // key.
    if (!key) return cli_fail("missing configuration field \"" + path + ".key\"");
  } else if (const toml::array* array = node.as_array()) {
    // The array form takes 2 to 7 elements by position, so ["k", "host:1"] sets key and addr and
    // leaves the vault fields unset.
    if (array->size() < 2 || array->size() > k_profile_fields.size()) {
      return cli_fail("invalid length " + std::to_string(array->size()) +
                      ", expected struct Profile with 7 elements for key `" + path + "`");
    }
    for (std::size_t i = 0; i < array->size(); ++i) {
      auto text = read_text(*array->get(i), path + "[" + std::to_string(i) + "]");
      if (!text) return tl::unexpected(std::move(text.error()));
      *slots[i] = std::move(*text);
    }
  } else {
    return tl::unexpected(invalid_type(node, "struct Profile", path));
  }
  // By now `key` holds a value on both paths, so dereferencing it is sound.
  profile.key = std::move(*key);
  return profile;
}

CliResult<Config> read_config(const toml::table& root) {
  Config config;
  // Root keys are read in this order, which decides which error is reported first: addr, key, the
  // profiles, then the vault keys and ca_cert. Root keys outside these lists are not read.
  const std::pair<std::string_view, TextField*> before_profiles[] = {{"addr", &config.addr},
                                                                     {"key", &config.key}};
  for (const auto& [key, field] : before_profiles) {
    auto read = read_key(root, key, "", *field);
    if (!read) return tl::unexpected(std::move(read.error()));
  }
  if (const toml::node* profiles = root.get("profile")) {
    const toml::table* table = profiles->as_table();
    // `profile` must be a table of named profiles; any other kind fails with the key path
    // "profile".
    if (table == nullptr) return tl::unexpected(invalid_type(*profiles, "a map", "profile"));
    // The first profile that fails stops the read and its error is returned.
    for (const auto& [name, node] : *table) {
      auto profile = read_profile(node, "profile." + std::string(name.str()));
      if (!profile) return tl::unexpected(std::move(profile.error()));
      config.profile.emplace(std::string(name.str()), std::move(*profile));
    }
  }
  const std::pair<std::string_view, TextField*> after_profiles[] = {
      {"vault_addr", &config.vault_addr},           {"vault_token", &config.vault_token},
      {"vault_key_name", &config.vault_key_name},   {"vault_mount", &config.vault_mount},
      {"vault_namespace", &config.vault_namespace}, {"ca_cert", &config.ca_cert}};
  for (const auto& [key, field] : after_profiles) {
    auto read = read_key(root, key, "", *field);
    if (!read) return tl::unexpected(std::move(read.error()));
  }
  return config;
}

// The text of the file's bytes: without a leading byte-order mark, invalid UTF-8 replaced.
std::string to_text(std::string_view bytes) {
  // Exactly one leading mark is removed, before the UTF-8 repair could alter its bytes.
  if (bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
  return to_lossy_utf8(bytes);
}

// The file's bytes, or nothing when it is missing, cannot be read or is no regular file (a
// directory included). A file that is not the user's, that others may write, or that is larger
// than its limit is an error: it would choose the server that gets the user's bearer token.
CliResult<std::optional<std::string>> read_config_file() {
  auto bytes = read_own_file(std::string(k_config_file), k_config_file_bound, k_config_file);
  if (!bytes) {
    const ReadFailure& failure = bytes.error();
    // A file over its size bound fails. So does a refused one (not the user's own, or writable by
    // others), unless it was refused for not being a regular file. Missing or unreadable files
    // fall through to "no file".
    if (failure.is_over_bound() || (failure.is_refused() && !failure.is_not_regular)) {
      return tl::unexpected(bounded_read_error(bytes.error()));
    }
    return std::nullopt;
  }
  return std::optional<std::string>(std::move(*bytes));
}

}  // namespace

CliResult<Config> Config::new_() {
  auto bytes = read_config_file();
  if (!bytes) return tl::unexpected(std::move(bytes.error()));
  // No file gives the default Config, whose has_file stays false.
  if (!*bytes) return Config{};
  return from_bytes(**bytes);
}

CliResult<Config> Config::from_bytes(std::string_view bytes) {
  const std::string text = to_text(bytes);
  toml::table root;
  try {
    // The file name is passed as the source path, so the parser's positions belong to it. The
    // parser throws parse_error on malformed TOML, which is caught below.
    root = toml::parse(text, k_config_file);
  } catch (const toml::parse_error& error) {
    const auto& at = error.source().begin;
    return cli_fail(std::string(error.description()) + " at line " + std::to_string(at.line) +
                    " column " + std::to_string(at.column) + " in " + std::string(k_config_file));
  }
  auto config = read_config(root);
  // has_file is set only after a successful read, so a failed read never reports a file.
  if (config) config->has_file = true;
  return config;
}

CliResult<void> Config::check_profile(const std::optional<std::string>& name) const {
  // No name and a name the file holds both pass.
  if (!name || profile.contains(*name)) return {};
  const std::string file(k_config_file);
  const std::string missing = "profile " + debug_string(*name) + " not found";
  // Three cases are worded separately: no file at all, a file with no profiles, and a file whose
  // profiles do not include the name.
  if (!has_file) return cli_fail(missing + ": no readable " + file + " in the current directory");
  if (profile.empty()) return cli_fail(missing + " in " + file + " (it holds no profiles)");
  std::string names;
  // The names come from the map in sorted byte order, each quoted and escaped, and separated by ",
  // ".
  for (const auto& entry : profile) {
    if (!names.empty()) names += ", ";
    append_debug_string(names, entry.first);
  }
  return cli_fail(missing + " in " + file + " (profiles: " + names + ")");
}

const Profile* Config::find_profile(const std::optional<std::string>& name) const {
  // Null without a name and null for a name not held, which check_profile has already refused.
  if (!name) return nullptr;
  auto it = profile.find(*name);
  return it == profile.end() ? nullptr : &it->second;
}

}  // namespace qel::cli
