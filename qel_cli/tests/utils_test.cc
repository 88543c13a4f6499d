// Small utilities of the commands: key=value arguments and the per-user configuration directory.

#include <gtest/gtest.h>

#include <string>

#include "qel_cli/src/utils/config_path.h"
#include "qel_cli/src/utils/key_value.h"
#include "tests/support/scoped_env.h"

namespace qel::cli {
namespace {

using qel::test_support::ScopedEnv;

// Tests parse_key_value, which splits at the first '=' only and keeps surrounding spaces, so an
// empty key or value is allowed but text without '=' fails with "missing value". It also tests
// qel_config_path, which appends .config/qel/ to HOME after its trailing slashes are dropped, so
// HOME of "/" gives /.config/qel/. With HOME empty or unset, the path must still end in
// /.config/qel/ and must not start with '.'.
TEST(KeyValueTest, SplitsAtTheFirstEquals) {
  struct Case {
    std::string_view text, key, value;
  };
  const Case cases[] = {
      {"a=b=c", "a", "b=c"}, {"=b", "", "b"}, {"a=", "a", ""}, {" a = b ", " a ", " b "}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(parse_key_value(c.text), (KeyValue{std::string(c.key), std::string(c.value)}));
  }
  EXPECT_EQ(parse_key_value("a").error(), "missing value");
}

TEST(ConfigPathTest, HomeWithOrWithoutTrailingSlash) {
  for (const char* home : {"/home/op", "/home/op/", "/home/op//"}) {
    SCOPED_TRACE(home);
    ScopedEnv env("HOME", home);
    EXPECT_EQ(qel_config_path(), "/home/op/.config/qel/");
  }
  ScopedEnv root("HOME", "/");
  EXPECT_EQ(qel_config_path(), "/.config/qel/");
}

TEST(ConfigPathTest, WithoutHomeThePasswordDatabaseAnswers) {
  for (const char* home : {"", static_cast<const char*>(nullptr)}) {
    ScopedEnv env("HOME", home);
    auto path = qel_config_path();
    ASSERT_TRUE(path) << path.error().to_string();
    EXPECT_TRUE(path->ends_with("/.config/qel/")) << *path;
    EXPECT_NE(path->front(), '.');
  }
}

}  // namespace
}  // namespace qel::cli
