#include "sdk/src/text/yaml_node.h"

#include <gtest/gtest.h>

namespace qel {
namespace {

TEST(YamlNodeTest, KeepsStylesTagsAndPlaces) {
  const auto node = parse_yaml("a: 1\nb: '1'\nc: !Tag x\nd: |\n  text\n");
  ASSERT_TRUE(node) << node.error().message;
  ASSERT_EQ(node->entry_count(), 4u);
  EXPECT_EQ(node->value(0).style, YamlNode::Style::Plain);
  EXPECT_EQ(node->value(1).style, YamlNode::Style::SingleQuoted);
  EXPECT_EQ(node->value(2).tag, "!Tag");
  EXPECT_EQ(node->value(3).text, "text\n");
  EXPECT_EQ(node->key(1).line, 2u);
  EXPECT_EQ(node->value(1).column, 4u);
}

TEST(YamlNodeTest, AliasesAreCopies) {
  const auto node = parse_yaml("a: &x [1, 2]\nb: *x\n");
  ASSERT_TRUE(node);
  EXPECT_EQ(node->value(1).children.size(), 2u);
}

TEST(YamlNodeTest, Failures) {
  struct Case {
    std::string in;
    std::string want;
  };
  const Case cases[] = {
      {"", "EOF while parsing a value"},
      {"# only a comment\n", "EOF while parsing a value"},
      {"a: 1\n--- \nb: 2\n",
       "deserializing from YAML containing more than one document is not supported"},
      {"a: [1\n", "did not find expected ',' or ']' at line 2 column 1, while parsing a flow "
                  "sequence at line 1 column 4"},
      {"a: *nope\n", "unknown anchor at line 1 column 4"},
      {std::string(129, '[') + std::string(129, ']'), "recursion limit exceeded at line 1 column 129"},
      {"a: &a [x, x, x, x, x, x, x, x, x, x]\nb: &b [*a, *a, *a, *a, *a, *a, *a, *a, *a, *a]\n"
       "c: &c [*b, *b, *b, *b, *b, *b, *b, *b, *b, *b]\nd: &d [*c, *c, *c, *c, *c, *c, *c, *c, *c, *c]\n"
       "e: &e [*d, *d, *d, *d, *d, *d, *d, *d, *d, *d]\nf: [*e, *e, *e, *e, *e, *e, *e, *e, *e, *e]\n",
       "repetition limit exceeded"},
  };
  YamlLimits limits;
  limits.max_alias_nodes = 10000;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in.substr(0, 40));
    const auto node = parse_yaml(c.in, limits);
    ASSERT_FALSE(node);
    EXPECT_EQ(node.error().message, c.want);
  }
}

// n nested flow sequences around `inner`.
std::string nested(std::size_t n, const std::string& inner) {
  return std::string(n, '[') + inner + std::string(n, ']');
}

// Aliases paste whole trees: the depth cap and the budgets count what they paste, under the
// default limits.
TEST(YamlNodeTest, AliasesCannotPassTheLimits) {
  std::string chain = "- &a0 [x]\n";  // each anchor one deeper than the one before
  for (int i = 1; i < 2000; ++i) {
    chain += "- &a" + std::to_string(i) + " [*a" + std::to_string(i - 1) + "]\n";
  }
  std::string bomb = "- &a0 " + std::string(4000, 'x') + "\n";  // 10-way levels of one scalar
  for (int i = 1; i <= 6; ++i) {
    bomb += "- &a" + std::to_string(i) + " [";
    for (int k = 0; k < 10; ++k) bomb += (k ? ", *a" : "*a") + std::to_string(i - 1);
    bomb += "]\n";
  }
  struct Case {
    std::string name, in, want;
  };
  const Case cases[] = {
      // The list, 63 levels and the 64 of the copy: 128.
      {"128 deep through an alias", "- &a " + nested(64, "x") + "\n- " + nested(63, "*a") + "\n",
       ""},
      {"129 deep through an alias", "- &a " + nested(64, "x") + "\n- " + nested(64, "*a") + "\n",
       "recursion limit exceeded at line 2 column 67"},
      {"chain of anchors", chain, "recursion limit exceeded at line 128 column 10"},
      {"copies of a long scalar", bomb, "repetition limit exceeded"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto node = parse_yaml(c.in);
    EXPECT_EQ(node ? "" : node.error().message, c.want);
  }
}

}  // namespace
}  // namespace qel
