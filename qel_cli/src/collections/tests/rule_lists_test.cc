// Rule lists read from YAML, JSON and batch records, and written back as YAML.

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

#include "golden.h"
#include "rule_fixtures.h"
#include "qel_cli/src/collections/rule_lists.h"
#include "sdk/rbac.pb.h"
#include "sdk/src/format/read_value.h"
#include "tests/support/scratch_dir.h"

namespace qel::collections::roles {
namespace {

// Turns a YAML read into one string that can be compared: the rule count in angle brackets on
// success, the bare error message otherwise. That lets one table hold both kinds of outcome.
std::string yaml_outcome(std::string_view text) {
  auto rules = rules_from_yaml(text);
  return rules ? "<" + std::to_string(rules->size()) + " rules>" : rules.error().message;
}

// The same for JSON, whose messages end with the line and column where the reader stopped.
std::string json_outcome(std::string_view text) {
  auto rules = rules_from_json(text);
  return rules ? "<" + std::to_string(rules->size()) + " rules>" : rules.error().message;
}

// The batch path parses the text into a YAML node first and then reads it with the batch rule
// reader. Parse failures get a "parse: " prefix so they cannot be mistaken for read errors.
// Messages from this path carry no position.
std::string batch_outcome(std::string_view text) {
  auto node = parse_yaml(text);
  if (!node) return "parse: " + node.error().message;
  auto rules = read_value<std::vector<RuleArgs>>(*node, rule_list_batch_rules());
  return rules ? "<" + std::to_string(rules->size()) + " rules>" : rules.error().message;
}

// The list of type names that the reader quotes on an unknown type variant. It is appended to the
// expected messages, and the case checks below show that matching is case-sensitive.
const std::string k_ty_names =
    "one of `U8`, `U16`, `U32`, `U64`, `I8`, `I16`, `I32`, `I64`, `F32`, `F64`, `Bool`, `String`";

struct RuleListCase {
  std::string in, want;
};

// Each row runs under a trace of its input, so a failing row names itself. EXPECT rather than
// ASSERT lets every row run.
void check(std::string (*outcome)(std::string_view), const std::vector<RuleListCase>& cases) {
  for (const RuleListCase& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(outcome(c.in), c.want);
  }
}

// Empty text and comment-only text count as no list at all rather than an empty one. Unknown keys,
// even a non-string key, are skipped. Repeated unknown keys pass, while a repeated known field is
// refused. An effect given as a one-key map is read by its key alone, and extra items in a type
// pair are ignored here, unlike in JSON and batch reading.
TEST(RuleListsTest, YamlReading) {
  // The prefix leaves the mapping open, so each row adds its own extra field and the closing
  // brace.
  const std::string rule = "- {collection: r, permissions: [Read]";
  check(yaml_outcome, {
      {"[]", "<0 rules>"},
      {"", "type mismatch: expected sequence, found other"},
      {"# all rules deleted\n", "type mismatch: expected sequence, found other"},
      {"{collection: r}", "type mismatch: expected sequence, found other"},
      {"- roles", "type mismatch: expected mapping, found other"},
      {"- [r, [Read]]", "type mismatch: expected mapping, found other"},
      {"- {[a]: 1}", "type mismatch: expected identifier, found non-scalar"},
      {"- {collection: 123, permissions: []}", "type mismatch: expected string, found non-string scalar"},
      {"- {collection: true, permissions: []}", "type mismatch: expected string, found non-string scalar"},
      {"- {collection: '123', permissions: []}", "<1 rules>"},
      {"- {collection: r, permissions: Read}", "type mismatch: expected sequence, found other"},
      {"- {Collection: r, permissions: []}", "missing field: collection"},
      {"- {collection: r}", "missing field: permissions"},
      {"- {permissions: []}", "missing field: collection"},
      {rule + ", when: ~, when: x}", "duplicate field `when`"},
      {rule + ", comment: {a: 1}, comment: [2]}", "<1 rules>"},
      {rule + ", 1: x}", "<1 rules>"},
      {rule + ", effect: allow}", "unknown variant `allow`, expected `Allow` or `Deny`"},
      {rule + ", effect: 0}", "unknown variant `0`, expected `Allow` or `Deny`"},
      {rule + ", effect: {Deny: whatever}}", "<1 rules>"},
      {rule + ", effect: [Deny]}", "type mismatch: expected enum, found other"},
      {rule + ", types: [[flag, Bool]]}", "<1 rules>"},
      {rule + ", types: [[flag, BOOL]]}", "unknown variant `BOOL`, expected " + k_ty_names},
      {rule + ", types: [[amount, u64]]}", "unknown variant `u64`, expected " + k_ty_names},
      {rule + ", types: [[x, 3]]}", "unknown variant `3`, expected " + k_ty_names},
      {rule + ", types: [[amount, U64, extra]]}", "<1 rules>"},
      {rule + ", types: [[amount]]}", "invalid length 1, expected a tuple of size 2"},
      {rule + ", types: [[]]}", "invalid length 0, expected a tuple of size 2"},
      {rule + ", types: [amount]}",
       "invalid type: string \"amount\", expected a tuple of size 2"},
      {rule + ", types: [[x, {U64: ~}]]}", "<1 rules>"},
      {rule + ", types: [[x, [U64]]]}", "type mismatch: expected enum, found other"},
      {rule + ", types: [[x, {U64: ~, U8: ~}]]}", "invalid YAML: expected mapping end"},
      {rule + ", instances: [nope]}",
       "UUID parsing failed: invalid character: expected an optional prefix of `urn:uuid:` "
       "followed by [0-9a-fA-F-], found `n` at 1"},
      {"- {collection: r, permissions: [Read]\n", "YAML parse error at line 2, column 1: did not "
       "find expected ',' or '}', while parsing a flow mapping"},
      {std::string(129, '[') + std::string(129, ']'), "recursion depth limit exceeded: 129"},
      {"base: &b {collection: r, permissions: [Read]}\n", "type mismatch: expected sequence, found other"},
      {"- &b {collection: r, permissions: [Read]}\n- {<<: *b, when: x}\n- {<<: [*b], effect: Deny}\n",
       "<3 rules>"},
  });
}

// Each limit is overrun by exactly one: 65537 sequence items, 65537 keys in a mapping, and 64 MiB
// plus one byte of text.
TEST(RuleListsTest, YamlReadingLimits) {
  std::string big = "[";
  for (int i = 0; i < 65537; ++i) big += "{},";
  big += "]";
  EXPECT_EQ(yaml_outcome(big), "YAML parse error: sequence exceeds maximum length of 65536");
  std::string keys = "- {";
  for (int i = 0; i < 65537; ++i) keys += "k" + std::to_string(i) + ": 1, ";
  keys += "}";
  EXPECT_EQ(yaml_outcome(keys), "YAML parse error: mapping exceeds maximum of 65536 keys");
  const std::string huge(64 * 1024 * 1024 + 1, ' ');
  EXPECT_EQ(yaml_outcome(huge),
            "YAML parse error: document exceeds maximum length of 67108864 bytes");
}

TEST(RuleListsTest, YamlValuesAndMerges) {
  // The second rule takes its collection and permissions through a merge key. The third sets every
  // optional field, so absent, null, empty and quoted values can be told apart below.
  auto rules = rules_from_yaml(
      "- &base {collection: roles, permissions: [Read, Read]}\n"
      "- <<: *base\n  when: null\n  types: []\n"
      "- {collection: c, permissions: [], effect: Deny, when: 'null', types: ~, "
      "instances: ['3F2E1D0C-FBEA-4D9C-8B7A-695847362514']}\n");
  // ASSERT stops the test before the indexing below can run on a failed read.
  ASSERT_TRUE(rules) << rules.error().message;
  ASSERT_EQ(rules->size(), 3u);
  // Repeated permissions are kept as written and not merged.
  EXPECT_EQ((*rules)[0].permissions, (std::vector<std::string>{"Read", "Read"}));
  EXPECT_EQ((*rules)[0].effect, Effect::Allow);
  // Leaving out types gives nullopt, while `types: []` gives an empty list and `types: ~` gives
  // nullopt.
  EXPECT_EQ((*rules)[0].types, std::nullopt);
  EXPECT_EQ((*rules)[1].collection, "roles");
  EXPECT_EQ((*rules)[1].when, std::nullopt);
  EXPECT_EQ((*rules)[1].types, std::vector<TypeEntry>{});
  // The quoted 'null' stays a string; only bare null and ~ mean absent.
  EXPECT_EQ((*rules)[2].when, "null");
  EXPECT_EQ((*rules)[2].effect, Effect::Deny);
  ASSERT_TRUE((*rules)[2].instances);
  // A UUID read in upper case prints in lower case.
  EXPECT_EQ(format_uuid((*rules)[2].instances->at(0)), "3f2e1d0c-fbea-4d9c-8b7a-695847362514");
}

// JSON also accepts a rule as a positional array, which must have exactly six elements. Unknown
// members of any depth are skipped, and a repeated known member is refused. Numbers where an
// effect or type name belongs fail as "expected value".
TEST(RuleListsTest, JsonReading) {
  const std::string rule = R"([{"collection": "r", "permissions": ["Read"])";
  check(json_outcome, {
      {"[]", "<0 rules>"},
      {R"([["roles", ["Read"], "Allow", null, null, null]])", "<1 rules>"},
      {R"([["roles", ["Read"]]])",
       "invalid length 3, expected struct RuleArgs with 6 elements at line 1 column 20"},
      {R"([["roles"]])", "invalid length 1, expected struct RuleArgs with 6 elements at line 1 column 10"},
      {R"([["r", ["Read"], "Allow", null, null, null, 7]])", "trailing characters at line 1 column 45"},
      {R"(["roles"])", "invalid type: string \"roles\", expected struct RuleArgs at line 1 column 8"},
      {R"({"collection": "r"})", "invalid type: map, expected a sequence at line 1 column 1"},
      {"[] x", "trailing characters at line 1 column 4"},
      {"", "syntax error while parsing value - unexpected end of input; expected '[', '{', or a "
           "literal at line 1 column 1"},
      {"[\n", "syntax error while parsing value - unexpected end of input; expected '[', '{', or "
              "a literal at line 2 column 1"},
      {R"([{"collection": ["r"], "permissions": []}])",
       "invalid type: sequence, expected a string at line 1 column 17"},
      {R"([{"collection": "r"}])", "missing field `permissions` at line 1 column 20"},
      {R"([{"permissions": []}])", "missing field `collection` at line 1 column 20"},
      {R"([{"collection": "r", "collection": "s", "permissions": []}])",
       "duplicate field `collection` at line 1 column 33"},
      {R"([{"collection": 5, "permissions": []}])",
       "invalid type: integer `5`, expected a string at line 1 column 17"},
      {R"([{"collection": "r", "permissions": "Read"}])",
       "invalid type: string \"Read\", expected a sequence at line 1 column 42"},
      {rule + R"(, "other": {"deep": [1, {"x": null}]}}])", "<1 rules>"},
      {rule + R"(, "effect": {"Deny": null}}])", "<1 rules>"},
      {rule + R"(, "effect": "allow"}])",
       "unknown variant `allow`, expected `Allow` or `Deny` at line 1 column 64"},
      {rule + R"(, "effect": "allow" , "when": null}])",
       "unknown variant `allow`, expected `Allow` or `Deny` at line 1 column 64"},
      {rule + R"(, "effect": 0}])", "expected value at line 1 column 57"},
      {rule + R"(, "effect": {"Deny": 1}}])",
       "invalid type: integer `1`, expected unit at line 1 column 66"},
      {rule + R"(, "types": [["x", "U64"]]}])", "<1 rules>"},
      {rule + R"(, "types": [["x", {"U64": null}]]}])", "<1 rules>"},
      {rule + R"(, "types": [["x", 3]]}])", "expected value at line 1 column 63"},
      {rule + R"(, "types": [["x", "BOOL"]]}])",
       "unknown variant `BOOL`, expected " + k_ty_names + " at line 1 column 69"},
      {rule + R"(, "types": [["amount", "U64", "extra"]]}])",
       "trailing characters at line 1 column 75"},
      {rule + R"(, "types": [["amount", "U64",]]}])", "trailing comma at line 1 column 74"},
      {rule + R"(, "types": [["amount"]]}])",
       "invalid length 1, expected a tuple of size 2 at line 1 column 66"},
      {rule + R"(, "types": ["amount"]}])",
       "invalid type: string \"amount\", expected a tuple of size 2 at line 1 column 64"},
      {rule + R"(, "instances": ["x"]}])",
       "UUID parsing failed: invalid character: expected an optional prefix of `urn:uuid:` "
       "followed by [0-9a-fA-F-], found `x` at 1 at line 1 column 63"},
      {"[{\"collection\": \"r\",\n \"permissions\": [\"Read\"], \"when\": 1}]",
       "invalid type: integer `1`, expected a string at line 2 column 35"},
  });
  // Syntax errors are worded by the JSON parser and placed where it stopped.
  const std::string syntax = json_outcome("[{\"collection\" \"r\"}]");
  // rfind takes the last " at line", so only the position the parser reports is compared, whatever
  // words come before it.
  EXPECT_EQ(syntax.substr(syntax.rfind(" at line")), " at line 1 column 18");
}

// The batch reader is stricter than plain YAML reading. Unknown keys and extra tuple items are
// refused. ~ counts as an Option value, not as unit, inside effect and type maps. Integers are not
// taken as enum names. Unquoted UUIDs in instances are accepted.
TEST(RuleListsTest, BatchReading) {
  const std::string rule = "- {collection: r, permissions: [Read]";
  check(batch_outcome, {
      {"- [r, [Read], Allow, ~, ~, ~]", "<1 rules>"},
      {"- [r, [Read]]", "invalid length 3, expected struct RuleArgs with 6 elements"},
      {"- [r]", "invalid length 1, expected struct RuleArgs with 6 elements"},
      {"- [r, [Read], Allow, ~, ~, ~, x]", "invalid length 7, expected 6 elements in sequence"},
      {"x", "invalid type: string \"x\", expected a sequence"},
      {"- x", "invalid type: string \"x\", expected struct RuleArgs"},
      {rule + ", 1: x}", "invalid type: integer `1`, expected field identifier"},
      {"- {collection: r}", "missing field: permissions"},
      {"- {collection: ~, permissions: []}", "invalid type: Option value, expected a string"},
      {rule + ", when: x, when: y}", "duplicate field `when`"},
      {rule + ", effect: allow}", "unknown variant `allow`, expected `Allow` or `Deny`"},
      {rule + ", effect: 0}", "invalid type: integer `0`, expected string or map"},
      {rule + ", effect: {Deny: ~}}", "invalid type: Option value, expected unit"},
      {rule + ", types: [[x, 3]]}", "invalid type: integer `3`, expected string or map"},
      {rule + ", types: [[x, [U64]]]}", "invalid type: sequence, expected string or map"},
      {rule + ", types: [[x, {U64: ~}]]}", "invalid type: Option value, expected unit"},
      {rule + ", types: [[x, {1: ~}]]}", "invalid type: integer `1`, expected variant identifier"},
      {rule + ", types: [[x, {U64: ~, U8: ~}]]}", "invalid value: map, expected map with a single key"},
      {rule + ", types: [[amount, U64, extra]]}", "invalid length 3, expected 2 elements in sequence"},
      {rule + ", types: [[x, Bool]], instances: [3f2e1d0c-fbea-4d9c-8b7a-695847362514]}",
       "<1 rules>"},
  });
}

// The second rule has a present but empty instances list and one type entry, so the written layout
// must keep empty apart from absent.
std::vector<RuleArgs> editor_example() {
  RuleArgs first = rule_of("roles", {"Read", "Update"});
  RuleArgs second = rule_of("ledger-accounts", {"Transact"}, Effect::Deny);
  second.types = std::vector<TypeEntry>{{"amount", sdk::Rule::U64}};
  second.instances = std::vector<Uuid>{};
  return {first, second};
}

TEST(RuleListsTest, WrittenYamlLayout) {
  // The empty list is written in flow form, and that text reads back as zero rules.
  EXPECT_EQ(rules_to_yaml({}), "[]");
  EXPECT_EQ(rules_from_yaml("[]")->size(), 0u);
  const std::string text = rules_to_yaml(editor_example());
  // The golden file fixes the exact layout. The read-back check then proves that layout loses
  // nothing.
  QEL_EXPECT_GOLDEN("rules_editor.yaml", text);
  EXPECT_EQ(rules_from_yaml(text), editor_example());
}

TEST(RuleListsTest, WrittenTextsReadBack) {
  // These collection and permission texts would read as other scalars or as YAML syntax if written
  // bare (a boolean, null, a number, a comment, a list item, the empty string, or text with a
  // space). So the writer has to quote them for the round trip to hold.
  RuleArgs odd =
      rule_of("true", {"Update:set_issuance_limit", "", "null", "a b", "#x", "- y", "1e3"});
  // A multi-line condition with quotes, a tab and a backslash checks that escapes survive writing.
  odd.when = "amount > 5 &&\n  now < \"x\"\t\\";
  // An empty type name, a numeric-looking name and a repeated name check that type entries are
  // written in order without any merging.
  odd.types = std::vector<TypeEntry>{{"", sdk::Rule::BOOL}, {"123", sdk::Rule::STRING},
                                     {"x", sdk::Rule::F32}, {"x", sdk::Rule::I8}};
  odd.instances = std::vector<Uuid>{Uuid{1, 2, 3}};
  const std::vector<RuleArgs> rules = {odd, rule_of("plain", {"Read"})};
  const std::string text = rules_to_yaml(rules);
  EXPECT_EQ(rules_from_yaml(text), rules) << text;
  // Texts with characters that a reader folds or normalises when they stand raw: every line
  // break YAML knows, the C1 controls, the byte-order mark.
  for (const std::string& awkward : std::initializer_list<std::string>{
           "a\xc2\x85" "b", "\xc2\x85", "a\xe2\x80\xa8" "b", "a\xe2\x80\xa9" "b", "a\r\nb", "a\rb",
        "\xc2\x80\xc2\x9f", "a\xc2\x9b" "2J", "\xef\xbb\xbfx", "a\x1b]0;t\x07" "b", "tab\tend\n",
        "nbsp\xc2\xa0", "a\xc2\x85\nb"}) {
    SCOPED_TRACE(awkward);
    RuleArgs rule = rule_of(awkward, {awkward});
    rule.when = awkward;
    const std::string written = rules_to_yaml({rule});
    // The written text must never hold this byte sequence raw. It has to be escaped, and the
    // strings must still read back unchanged.
    EXPECT_EQ(written.find("\xc2\x85"), std::string::npos) << written;
    EXPECT_EQ(rules_from_yaml(written), std::vector<RuleArgs>{rule}) << written;
  }
}

// The extension chooses the reader and is case-sensitive. A name that is only an extension counts
// as having none. The OS message of a missing file passes through. An empty list and unknown
// permission verbs are refused when loading, although plain reading accepts an empty list. Text
// that is not UTF-8 is refused.
TEST(RuleListsTest, RulesFiles) {
  test_support::ScratchDir dir;
  const auto write = [&](const std::string& name, std::string_view content) {
    // The stream is a temporary, so it is closed and flushed at the end of this statement, before
    // the path is returned.
    std::ofstream(dir.path() / name) << content;
    return (dir.path() / name).string();
  };
  const std::string json = write("rules.json", R"([{"collection": "roles", "permissions": ["Read"]}])");
  auto wire = load_rules_from_file(json);
  ASSERT_TRUE(wire) << wire.error().message;
  ASSERT_EQ(wire->size(), 1u);
  // Loading gives the message form of the rules, which exposes fields through accessor calls.
  EXPECT_EQ((*wire)[0].collection(), "roles");
  EXPECT_TRUE(load_rules_from_file(write("rules.yml", "- {collection: roles, permissions: [Read]}")));
  struct FileCase {
    std::string path, want;
  };
  const FileCase cases[] = {
      {write("rules.YAML", "[]"), "Unsupported file extension. Use .json, .yaml, or .yml"},
      {write("rules", "[]"), "File must have .json, .yaml, or .yml extension"},
      {write(".yaml", "[]"), "File must have .json, .yaml, or .yml extension"},
      {(dir.path() / "missing.txt").string(), "No such file or directory (os error 2)"},
      {write("empty.yaml", "[]"), "Rules cannot be empty"},
      {write("bad.json", "{}"), "invalid type: map, expected a sequence at line 1 column 1"},
      {write("bad.yaml", "- {collection: r, permissions: [read]}"),
       "Invalid permission 'read' on collection 'r': unknown verb 'read'"},
      {write("latin1.yaml", "- \xe9"), "stream did not contain valid UTF-8"},
  };
  for (const FileCase& c : cases) {
    SCOPED_TRACE(c.path);
    auto got = load_rules_from_file(c.path);
    // ASSERT stops the loop on an unexpected success before error() is read.
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().message, c.want);
  }
}

}  // namespace
}  // namespace qel::collections::roles
