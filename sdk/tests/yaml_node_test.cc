/*
 * Tests the YAML reader. parse_yaml keeps each node's style, tag, text and one-based line and
 * column, and pastes aliases in as copies. It fails with fixed messages on empty input, a second
 * document, syntax errors, unknown anchors, the depth cap and the repetition budget. YamlLimits
 * sets these budgets per call. YamlItemReader reads a top-level sequence one item at a time after
 * open, and must produce the same nodes, or the same first failure, as parse_yaml_tree does for
 * the whole text.
 */
#include "sdk/src/text/yaml_node.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace qel {
namespace {

TEST(YamlNodeTest, KeepsStylesTagsAndPlaces) {
  const auto node = parse_yaml("a: 1\nb: '1'\nc: !Tag x\nd: |\n  text\n");
  ASSERT_TRUE(node) << node.error().message;
  ASSERT_EQ(node->entry_count(), 4u);
  EXPECT_EQ(node->value(0).style, YamlNode::Style::Plain);
  EXPECT_EQ(node->value(1).style, YamlNode::Style::SingleQuoted);
  EXPECT_EQ(node->value(2).tag, "!Tag");
  // The literal block loses its two-space indent but keeps its final newline.
  EXPECT_EQ(node->value(3).text, "text\n");
  EXPECT_EQ(node->key(1).line, 2u);
  EXPECT_EQ(node->value(1).column, 4u);
}

TEST(YamlNodeTest, AliasesAreCopies) {
  const auto node = parse_yaml("a: &x [1, 2]\nb: *x\n");
  ASSERT_TRUE(node);
  // The alias b receives the anchored sequence's two items as children of its own.
  EXPECT_EQ(node->value(1).children.size(), 2u);
}

TEST(YamlNodeTest, Failures) {
  struct Case {
    std::string in;
    std::string want;
  };
  // In the last case each anchor repeats the one before ten times, so the pasted nodes grow
  // tenfold per line and pass the alias budget set below.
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
  // For example, nested(2, "x") gives "[[x]]".
  return std::string(n, '[') + inner + std::string(n, ']');
}

// Aliases paste whole trees: the depth cap and the budgets count what they paste, under the
// default limits.
TEST(YamlNodeTest, AliasesCannotPassTheLimits) {
  std::string chain = "- &a0 [x]\n";  // each anchor one deeper than the one before
  for (int i = 1; i < 2000; ++i) {
    chain += "- &a" + std::to_string(i) + " [*a" + std::to_string(i - 1) + "]\n";
  }
  // Six levels of ten copies would paste the 4000-character scalar a million times.
  std::string bomb = "- &a0 " + std::string(4000, 'x') + "\n";  // 10-way levels of one scalar
  for (int i = 1; i <= 6; ++i) {
    bomb += "- &a" + std::to_string(i) + " [";
    for (int k = 0; k < 10; ++k) bomb += (k ? ", *a" : "*a") + std::to_string(i - 1);
    bomb += "]\n";
  }
  struct Case {
    std::string name, in, want;
  };
  // The error points at the alias itself: the two characters of "- " and 64 brackets place *a at
  // column 67.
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
    // Success shows as an empty message, so a single comparison covers both passing and failing
    // cases.
    EXPECT_EQ(node ? "" : node.error().message, c.want);
  }
}

// A node with everything a reader sees of it, for comparing two readings.
std::string render(const YamlNode& node) {
  // Kind and style print as numbers and children recurse, so two nodes render alike only if every
  // field matches throughout both subtrees.
  std::string out = std::to_string(static_cast<int>(node.kind)) + "/" +
                    std::to_string(static_cast<int>(node.style)) + " " + node.tag + " '" +
                    node.text + "' " + std::to_string(node.line) + ":" +
                    std::to_string(node.column) + " [";
  for (const auto& child : node.children) out += render(child) + ", ";
  return out + "]";
}

// The items of a top-level sequence read one at a time, or the first failure, exactly as the
// whole tree reads: the same nodes, the same messages, the same places.
TEST(YamlNodeTest, ItemReaderReadsAsTheTreeDoes) {
  const std::string aliases =
      "- &a [x, x, x, x, x, x, x, x, x, x]\n- &b [*a, *a, *a, *a, *a, *a, *a, *a, *a, *a]\n"
      "- &c [*b, *b, *b, *b, *b, *b, *b, *b, *b, *b]\n- [*c, *c, *c, *c, *c, *c, *c, *c, *c, *c]\n";
  // The texts cover a syntax error after a good item, a second document, an explicit end marker,
  // an unknown anchor, nesting one level inside and one past the depth cap, eleven items against a
  // sequence cap of 10, the alias budget, empty input and a duplicate key.
  const std::string texts[] = {
      "[]",
      "- a\n- 'b'\n- !Tag {c: |\n    text\n  }\n- &x [1, 2]\n- *x\n",
      "- a\n- [1\n",
      "- a\n--- \n- b\n",
      "- a\n...\n",
      "- *nope\n",
      "- a\n- " + nested(127, "") + "\n",
      "- a\n- " + nested(128, "") + "\n",
      "[1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11]",
      aliases,
      "",
      "- a\n- b: c\n  b: d\n",
  };
  YamlLimits limits;
  // Lowered so that the tenfold alias text, which reaches ten thousand leaves, and the eleven-item
  // sequence both pass their budgets.
  limits.max_alias_nodes = 1000;
  limits.max_sequence_items = 10;
  for (const std::string& text : texts) {
    SCOPED_TRACE(text.substr(0, 40));
    const auto tree = parse_yaml_tree(text, limits);
    YamlItemReader reader(text, limits);
    // open reports whether the top level is a sequence; items are read only when it is, and an
    // error from open stands for the reader's whole result.
    const auto is_sequence = reader.open();
    std::vector<std::string> items;
    std::optional<std::string> failed;
    if (!is_sequence) {
      failed = is_sequence.error().message;
    } else {
      ASSERT_TRUE(*is_sequence);
      for (;;) {
        auto item = reader.next();
        if (!item) {
          failed = item.error().message;
          break;
        }
        // An empty optional marks the end of the sequence, as distinct from an error.
        if (!*item) break;
        items.push_back(render(**item));
      }
    }
    // When the whole tree fails, the item reader must fail with the same message, even if it read
    // good items before the failure.
    if (!tree) {
      EXPECT_EQ(failed, tree.error().message);
      continue;
    }
    EXPECT_EQ(failed, std::nullopt);
    std::vector<std::string> want;
    for (const auto& child : tree->children) want.push_back(render(child));
    EXPECT_EQ(items, want);
  }
  YamlItemReader mapping("a: [1]\n");
  // A top-level mapping opens without error but reports false, so none of its content is read as
  // items.
  EXPECT_EQ(mapping.open(), false);
}

}  // namespace
}  // namespace qel
