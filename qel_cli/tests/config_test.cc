// The configuration file: where it is looked for, how values are coerced, and the errors.

#include "qel_cli/src/context/config.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/support/scoped_cwd.h"
#include "tests/support/scratch_dir.h"

namespace qel::cli {
namespace {

using qel::test_support::ScopedCwd;
using qel::test_support::ScratchDir;

// The error text of a file, or "<ok>".
std::string error_of(std::string_view toml) {
  // "<ok>" marks success, so valid and invalid files compare in one column.
  auto config = Config::from_bytes(toml);
  return config ? "<ok>" : config.error().to_string();
}

TEST(ConfigTest, ErrorsTable) {
  struct Case {
    std::string_view name, toml, want;
  };
  // The key path in each error tracks nesting (`profile.s.addr`, `profile.p[1]`). Only some errors
  // add "in cli_config.toml". A type error in a profile's field is reported before its missing
  // key. Every profile is read even if no run selects it. A profile written as a list must have
  // the seven-element shape.
  const Case cases[] = {
      {"table where text is expected", "[addr]\nx = 1\n",
       "invalid type: map, expected a string for key `addr`"},
      {"array where text is expected names the file", "addr = [1]\n",
       "invalid type: sequence, expected a string for key `addr` in cli_config.toml"},
      {"profile not a table", "profile = 5\n",
       "invalid type: integer `5`, expected a map for key `profile`"},
      {"profile a string", "profile = \"x\\\"y\"\n",
       "invalid type: string \"x\\\"y\", expected a map for key `profile`"},
      {"profile entry a scalar", "[profile]\np = 1.0\n",
       "invalid type: floating point `1.0`, expected struct Profile for key `profile.p`"},
      {"profile entry a boolean", "[profile]\np = true\n",
       "invalid type: boolean `true`, expected struct Profile for key `profile.p`"},
      {"profile without key", "[profile.staging]\naddr = \"h:1\"\n",
       "missing configuration field \"profile.staging.key\""},
      {"profile key of a wrong type comes before the missing key", "[profile.s]\naddr = [1]\n",
       "invalid type: sequence, expected a string for key `profile.s.addr` in cli_config.toml"},
      {"array profile too short", "[profile]\np = [\"k\"]\n",
       "invalid length 1, expected struct Profile with 7 elements for key `profile.p`"},
      {"array profile element of a wrong type", "[profile]\np = [\"k\", {a = 1}]\n",
       "invalid type: map, expected a string for key `profile.p[1]`"},
      {"a profile that no run selects still fails", "addr = \"a\"\n[profile.unused]\n",
       "missing configuration field \"profile.unused.key\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(error_of(c.toml), c.want);
  }
}

TEST(ConfigTest, SyntaxErrorNamesTheFile) {
  // Column 8 is the line feed right after "addr = ", where a value was expected.
  EXPECT_EQ(error_of("addr = \n"),
            "Error while parsing key-value pair: expected value, saw '\\n' at line 1 column 8 in "
            "cli_config.toml");
}

// Scalars of any TOML type are taken as text. 1.0 becomes "1", 1e20 is written out in full, and a
// date-time keeps its written form.
TEST(ConfigTest, ScalarsBecomeText) {
  auto config = Config::from_bytes(
      "addr = 5\nkey = true\nvault_addr = 1.0\nvault_token = 1e20\nvault_key_name = 0.25\n"
      "vault_mount = 1979-05-27T07:32:00Z\nca_cert = -2\n");
  ASSERT_TRUE(config) << config.error().to_string();
  EXPECT_EQ(config->addr, "5");
  EXPECT_EQ(config->key, "true");
  EXPECT_EQ(config->vault_addr, "1");
  EXPECT_EQ(config->vault_token, "100000000000000000000");
  EXPECT_EQ(config->vault_key_name, "0.25");
  EXPECT_EQ(config->vault_mount, "1979-05-27T07:32:00Z");
  EXPECT_EQ(config->ca_cert, "-2");
}

TEST(ConfigTest, ProfilesAndUnknownKeys) {
  // The byte-order mark is skipped, keys are case-sensitive, and unknown keys are ignored at the
  // top and inside profiles. A three-element list profile fills key, addr and vault_addr by
  // position and leaves the rest unset.
  auto config = Config::from_bytes(
      "\xEF\xBB\xBF"  // a byte-order mark is skipped
      "addr = \"prod:443\"\nAddr = \"ignored\"\nvault_adr = \"ignored\"\n"
      "[profile.staging]\nkey = \"k1\"\naddr = \"staging:443\"\nca_cert = \"ignored\"\n"
      "[profile]\nshort = [\"k2\", \"short:1\", \"v\"]\n");
  ASSERT_TRUE(config) << config.error().to_string();
  EXPECT_EQ(config->addr, "prod:443");
  EXPECT_FALSE(config->vault_addr);
  ASSERT_EQ(config->profile.size(), 2u);
  EXPECT_EQ(config->profile.at("staging").key, "k1");
  EXPECT_EQ(config->profile.at("staging").addr, "staging:443");
  EXPECT_EQ(config->profile.at("short").addr, "short:1");
  EXPECT_EQ(config->profile.at("short").vault_addr, "v");
  EXPECT_FALSE(config->profile.at("short").vault_token);

  EXPECT_NE(config->find_profile(std::string("staging")), nullptr);
  EXPECT_EQ(config->find_profile(std::string("Staging")), nullptr);  // names are exact
  // No name asks for no profile, so nothing is found, rather than a default one.
  EXPECT_EQ(config->find_profile(std::nullopt), nullptr);
}

TEST(ConfigTest, ProfileTheFileDoesNotHoldIsRefused) {
  struct Case {
    const char* toml;  // nullptr: no file
    std::optional<std::string> name;
    std::string want;
  };
  // Written staging first, but the error lists the names sorted: "prod", "staging".
  const char* two = "[profile.staging]\nkey = \"k\"\n[profile.prod]\nkey = \"k\"\n";
  // No name always passes, with or without a file. Names must match exactly, and an empty name is
  // refused. Control characters are escaped in both the requested name and the listed ones.
  // Without a file, the message says no readable file was found instead of listing profiles.
  const Case cases[] = {
      {two, "staging", "<ok>"},
      {two, std::nullopt, "<ok>"},
      {nullptr, std::nullopt, "<ok>"},
      {two, "stagign",
       "profile \"stagign\" not found in cli_config.toml (profiles: \"prod\", \"staging\")"},
      {two, "Staging",
       "profile \"Staging\" not found in cli_config.toml (profiles: \"prod\", \"staging\")"},
      {two, "", "profile \"\" not found in cli_config.toml (profiles: \"prod\", \"staging\")"},
      {"addr = \"h:1\"\n", "prod", "profile \"prod\" not found in cli_config.toml (it holds no profiles)"},
      {"[profile.\"a\\u001bb\"]\nkey = \"k\"\n", "x\ny",
       "profile \"x\\ny\" not found in cli_config.toml (profiles: \"a\\u{1b}b\")"},
      {nullptr, "prod",
       "profile \"prod\" not found: no readable cli_config.toml in the current directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.want);
    // A default Config stands for a run in which no file was read.
    auto config = c.toml ? Config::from_bytes(c.toml) : CliResult<Config>(Config{});
    ASSERT_TRUE(config) << config.error().to_string();
    auto checked = config->check_profile(c.name);
    EXPECT_EQ(checked ? "<ok>" : checked.error().to_string(), c.want);
  }
}

TEST(ConfigTest, InvalidUtf8IsReplaced) {
  auto config = Config::from_bytes("addr = \"a\xff\"\n");
  ASSERT_TRUE(config) << config.error().to_string();
  // The invalid byte 0xFF becomes U+FFFD, bytes EF BF BD, instead of failing the file.
  EXPECT_EQ(config->addr, "a\xEF\xBF\xBD");
}

// Non-ASCII letters where the reader asks whether a character is white space: after a line
// continuation in a multi-line text, and where a key or a value has ended. What is refused is
// checked by the error's place, which qel adds; the sentence before it is the TOML reader's.
TEST(ConfigTest, NonAsciiTextBesideWhiteSpace) {
  // The backslash continuation swallows the line feed and the indentation that follows, and the
  // non-ASCII letters after it are kept as text.
  auto config = Config::from_bytes("addr = \"\"\"a \\\n   \u00e9b \u039b\"\"\"\n");
  ASSERT_TRUE(config) << config.error().to_string();
  EXPECT_EQ(config->addr, "a \u00e9b \u039b");

  struct Refused {
    const char* toml;
    std::string_view place;
  };
  // Each column is where the non-ASCII character begins, counted in characters: "ad" then Λ at 3,
  // "addr = 1" then é at 9, `addr = "x"` then the next character at 11.
  const Refused cases[] = {
      {"ad\u039b = 1\n", " at line 1 column 3 in cli_config.toml"},
      {"addr = 1\u00e9\n", " at line 1 column 9 in cli_config.toml"},
      {"addr = \"x\"\u2e80\n", " at line 1 column 11 in cli_config.toml"},
  };
  for (const Refused& c : cases) {
    SCOPED_TRACE(c.toml);
    const std::string error = error_of(c.toml);
    // rfind takes the last " at line ", the place qel appends, even if the reader's reason holds
    // those words.
    const std::size_t at = error.rfind(" at line ");
    ASSERT_NE(at, std::string::npos) << error;
    EXPECT_GT(at, 0U) << error;  // the reader's reason comes first
    EXPECT_EQ(error.substr(at), c.place);
  }
}

// Config::new_ reads cli_config.toml from the current directory only, so ScopedCwd points that at
// the empty scratch directory.
TEST(ConfigTest, FileInTheCurrentDirectoryOnly) {
  ScratchDir dir;
  ScopedCwd cwd(dir.path());
  auto none = Config::new_();
  ASSERT_TRUE(none);
  EXPECT_FALSE(none->addr);
  // With no file there is no error, only an empty config with has_file false.
  EXPECT_FALSE(none->has_file);

  // A directory under the file's name cannot be read as a file, yet new_ still succeeds with an
  // empty config.
  std::filesystem::create_directory(dir.path() / "cli_config.toml");  // unreadable: empty
  auto directory = Config::new_();
  ASSERT_TRUE(directory);
  EXPECT_FALSE(directory->addr);
  // The directory is removed so the symbolic link can take the name.
  std::filesystem::remove(dir.path() / "cli_config.toml");

  dir.write("real.toml", "addr = \"h:1\"\n");
  // The link is followed, and the target's contents count as the file.
  std::filesystem::create_symlink("real.toml", dir.path() / "cli_config.toml");
  auto linked = Config::new_();
  ASSERT_TRUE(linked);
  EXPECT_EQ(linked->addr, "h:1");
  EXPECT_TRUE(linked->has_file);
}

}  // namespace
}  // namespace qel::cli
