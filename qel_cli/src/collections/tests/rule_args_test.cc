// Rule texts of the command line, their wire form, and the checks run on rules and labels.

#include <gtest/gtest.h>

#include <string>

#include "qel_cli/src/collections/rule_args.h"
#include "rule_fixtures.h"
#include "qel_cli/src/collections/rule_validation.h"
#include "sdk/rbac.pb.h"
#include "sdk/src/text/shell_words.h"

namespace qel::collections::roles {
namespace {

using Words = std::vector<std::string>;

// Quotes group words and are removed. Adjacent quoted parts join into one word, and an empty
// quoted pair stays an empty word. A backslash escapes outside quotes and is literal inside single
// quotes. Inside double quotes it escapes a quote but leaves "\b" as a backslash and b. An
// unclosed quote or a trailing backslash gives nullopt.
TEST(ShellWordsTest, SplitsLikeAShell) {
  struct Case {
    std::string_view in;
    std::optional<Words> want;
  };
  const Case cases[] = {
      {"rule -c roles", Words{"rule", "-c", "roles"}},
      {"  a\t b\n", Words{"a", "b"}},
      {"a 'b c' \"d e\"", Words{"a", "b c", "d e"}},
      {"a '' b", Words{"a", "", "b"}},
      {"x'y'\"z\"", Words{"xyz"}},
      {R"(a\ b "c\"d" 'e\f')", Words{"a b", "c\"d", "e\\f"}},
      {R"("a\b")", Words{"a\\b"}},
      {"", Words{}},
      {"a 'b", std::nullopt},
      {"a \"b", std::nullopt},
      {"a\\", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(split_shell_words(c.in), c.want);
  }
}

// A failed parse is recorded and a default RuleArgs returned, so one bad text fails its check
// without stopping the test.
RuleArgs parsed(std::string_view text) {
  auto rule = RuleArgs::from_str(text);
  EXPECT_TRUE(rule) << text << ": " << rule.error().message;
  return rule ? *rule : RuleArgs{};
}

// Keeps only the error's first line, since messages may run on for more lines; "<parsed>" marks a
// text that was unexpectedly accepted.
std::string first_line_of_error(std::string_view text) {
  auto rule = RuleArgs::from_str(text);
  if (rule) return "<parsed>";
  const std::string& m = rule.error().message;
  return m.substr(0, m.find('\n'));
}

// The same 16 bytes as the uuid text passed with -i below.
constexpr Uuid k_uuid = {0x3f, 0x2e, 0x1d, 0x0c, 0xfb, 0xea, 0x4d, 0x9c,
                         0x8b, 0x7a, 0x69, 0x58, 0x47, 0x36, 0x25, 0x14};

// The first word is taken as the program name, so "x" and "rule" parse alike. No -p gives an empty
// list, and an empty collection or when is accepted. The --collection= and glued -proles forms
// both work. Repeated --types keep their order and duplicates, empty names included.
TEST(RuleArgsTest, ParsesTheRuleCommandLine) {
  const RuleArgs basic = parsed("rule -c roles -p Read -p Update -p Delete");
  EXPECT_EQ(basic, (rule_of("roles", {"Read", "Update", "Delete"}, Effect::Allow)));
  EXPECT_EQ(parsed("x -c roles -p Read"), parsed("rule -c roles -p Read"));
  EXPECT_EQ(parsed("rule -c roles").permissions, Words{});
  EXPECT_EQ(parsed("rule -c '' -p Read").collection, "");
  EXPECT_EQ(parsed("rule -c roles -p Read -e Deny").effect, Effect::Deny);
  EXPECT_EQ(parsed("rule --collection=roles -proles").permissions, Words{"roles"});
  EXPECT_EQ(parsed("rule -c r --when 'amount > 5 && x'").when, "amount > 5 && x");
  EXPECT_EQ(parsed("rule -c r --when ''").when, "");
  const RuleArgs typed = parsed("rule -c r --types x=U8 --types =BOOL --types x=STRING");
  const std::vector<TypeEntry> types = {{"x", sdk::Rule::U8}, {"", sdk::Rule::BOOL},
                                        {"x", sdk::Rule::STRING}};
  EXPECT_EQ(typed.types, types);
  EXPECT_EQ(parsed("rule -c r -i 3f2e1d0c-fbea-4d9c-8b7a-695847362514").instances,
            (std::vector<Uuid>{k_uuid}));
}

// Since the first word is the program name, "-c roles -p Read" leaves "roles" as a stray argument.
// Whitespace-only text has no words, so the collection is missing. Effect names match
// case-sensitively. A types entry splits at its first '=', and type names must match exactly in
// upper case.
TEST(RuleArgsTest, RefusedRuleTexts) {
  struct Case {
    std::string_view in, want;
  };
  const Case cases[] = {
      {"rule -c 'roles", "failed to parse rule args"},
      {"", "--collection is required"},
      {"   ", "--collection is required"},
      {"rule", "--collection is required"},
      {"-c roles -p Read", "The following argument was not expected: roles"},
      {"rule -c roles -p Read Update", "The following argument was not expected: Update"},
      {"rule -c a -c b", "--collection: At Most 1 required but received 2"},
      {"rule -c r -e deny",
       "invalid value 'deny' for '--effect <EFFECT>': effect must be 'Allow' or 'Deny'"},
      {"rule -c r -e DENY",
       "invalid value 'DENY' for '--effect <EFFECT>': effect must be 'Allow' or 'Deny'"},
      {"rule -c r --types a=b=U8", "invalid value 'a=b=U8' for '--types <TYPES>': unknown type: 'b=U8'"},
      {"rule -c r --types x", "invalid value 'x' for '--types <TYPES>': expected key=value, got 'x'"},
      {"rule -c r --types x=u8", "invalid value 'x=u8' for '--types <TYPES>': unknown type: 'u8'"},
      {"rule -c r --types flag=Bool",
       "invalid value 'flag=Bool' for '--types <TYPES>': unknown type: 'Bool'"},
      {"rule -c r -i nope",
       "invalid value 'nope' for '--instances <INSTANCES>': invalid character: expected an "
       "optional prefix of `urn:uuid:` followed by [0-9a-fA-F-], found `n` at 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(first_line_of_error(c.in), c.want);
  }
  // --help comes back as an error whose message holds the usage text.
  auto help = RuleArgs::from_str("rule --help");
  ASSERT_FALSE(help);
  EXPECT_NE(help.error().message.find("Usage: qel [OPTIONS]"), std::string::npos);
  EXPECT_NE(help.error().message.find("An unqualified verb acts as a wildcard"), std::string::npos);
}

TEST(RuleArgsTest, WireRule) {
  const RuleArgs rule = parsed(
      "rule -c roles -p Update:set_issuance_limit -p Read -e Deny --when '' "
      "--types x=U8 --types x=BOOL -i 3f2e1d0c-fbea-4d9c-8b7a-695847362514");
  // On the wire the types become a map, so repeated names collapse. An explicitly empty when is
  // present, instances become raw 16-byte bytes_value keys, and permissions keep their order.
  const sdk::Rule wire = rule.to_rbac_rule();
  EXPECT_EQ(wire.effect(), sdk::Rule::DENY);
  EXPECT_EQ(wire.collection(), "roles");
  ASSERT_EQ(wire.instance_keys_size(), 1);
  EXPECT_EQ(wire.instance_keys(0).bytes_value(), std::string(k_uuid.begin(), k_uuid.end()));
  EXPECT_TRUE(wire.has_when());
  EXPECT_EQ(wire.when(), "");
  ASSERT_EQ(wire.types_size(), 1);
  EXPECT_EQ(wire.types().at("x"), sdk::Rule::BOOL);  // the last pair wins
  EXPECT_EQ(std::vector<std::string>(wire.permissions().begin(), wire.permissions().end()),
            (Words{"Update:set_issuance_limit", "Read"}));
  // Without -e the effect is ALLOW, and without --when the when field is absent.
  const sdk::Rule plain = parsed("rule -c roles -p Read").to_rbac_rule();
  EXPECT_EQ(plain.effect(), sdk::Rule::ALLOW);
  EXPECT_FALSE(plain.has_when());
  EXPECT_EQ(plain.instance_keys_size(), 0);
}

// Maps success to "<valid>" so that cases compare against one string.
std::string validation(const std::vector<RuleArgs>& rules) {
  auto s = validate_rules(rules);
  return s ? "<valid>" : s.error().message;
}

RuleArgs rule_on(std::string collection, Words permissions,
                 std::optional<std::vector<TypeEntry>> types = std::nullopt) {
  RuleArgs r = rule_of(std::move(collection), std::move(permissions));
  r.types = std::move(types);
  return r;
}

// Each case's expected text fixes the order of checks. Within a rule the collection is checked
// before the permissions, and reserved type names before verbs. Reserved names match with any case
// and with surrounding spaces, even a trailing no-break space. Transaction verbs fit only
// "ledger-accounts" in any case, with no trimming there. Transact is reported before Commit
// whatever the list order, and an action suffix does not exempt a verb. Duplicates count only
// within one rule and as exact strings.
TEST(RuleValidationTest, FirstProblemIsReported) {
  using Types = std::vector<TypeEntry>;
  struct Case {
    std::string name;
    std::vector<RuleArgs> rules;
    std::string want;
  };
  const Case cases[] = {
      {"empty list", {}, "Rules cannot be empty"},
      {"collection first", {rule_on("", {})}, "Collection name cannot be empty"},
      {"spaces are a collection", {rule_on("  ", {"Read"})}, "<valid>"},
      {"no permissions", {rule_on("roles", {})}, "Permissions cannot be empty for collection 'roles'"},
      {"reserved Transfer", {rule_on("r", {"Read"}, Types{{"Transfer", sdk::Rule::U8}})},
       "Reserved keyword 'Transfer' cannot be used as a when-statement type name"},
      {"reserved NOW", {rule_on("r", {"Read"}, Types{{"NOW", sdk::Rule::U8}})},
       "Reserved keyword 'NOW' cannot be used as a when-statement type name"},
      {"reserved with spaces", {rule_on("r", {"Read"}, Types{{" now\u00a0", sdk::Rule::U8}})},
       "Reserved keyword ' now\u00a0' cannot be used as a when-statement type name"},
      {"near names pass", {rule_on("r", {"Read"}, Types{{"transfers", sdk::Rule::U8}, {"nowhere", sdk::Rule::U8}})},
       "<valid>"},
      {"reserved before permissions", {rule_on("r", {"bad"}, Types{{"now", sdk::Rule::U8}})},
       "Reserved keyword 'now' cannot be used as a when-statement type name"},
      {"bad permission", {rule_on("roles", {"Read", "read"})},
       "Invalid permission 'read' on collection 'roles': unknown verb 'read'"},
      {"duplicate", {rule_on("roles", {"Read", "Update", "Read"})},
       "Duplicate permission 'Read' on collection 'roles'"},
      {"wildcard and action differ", {rule_on("roles", {"Update", "Update:set_issuance_limit"})},
       "<valid>"},
      {"ledger accounts take transactions",
       {rule_on("ledger-accounts", {"Transact", "Initiate", "Commit"}),
        rule_on("LEDGER-ACCOUNTS", {"Commit"})},
       "<valid>"},
      {"not with a leading space", {rule_on(" ledger-accounts", {"Commit"})},
       "Commit can not be applied to collection ' ledger-accounts'"},
      {"priority over list order", {rule_on("roles", {"Commit", "Transact"})},
       "Transact can not be applied to collection 'roles'"},
      {"with an action", {rule_on("roles", {"Commit:x"})},
       "Commit can not be applied to collection 'roles'"},
      {"second rule named", {rule_on("a", {"Read"}), rule_on("b", {"Nope"})},
       "Invalid permission 'Nope' on collection 'b': unknown verb 'Nope'"},
      {"only the first problem", {rule_on("a", {"X"}), rule_on("b", {"Y"})},
       "Invalid permission 'X' on collection 'a': unknown verb 'X'"},
      {"same permission in two rules", {rule_on("a", {"Read"}), rule_on("a", {"Read"})}, "<valid>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(validation(c.rules), c.want);
  }
  // A Deny effect does not exempt Initiate from the ledger-accounts restriction.
  RuleArgs deny = rule_on("roles", {"Initiate"});
  deny.effect = Effect::Deny;
  EXPECT_EQ(validation({deny}), "Initiate can not be applied to collection 'roles'");
}

TEST(RuleValidationTest, LabelLengthsInBytes) {
  using Labels = std::map<std::string, std::string>;
  const std::string k101(101, 'k');
  // 51 copies of a two-byte character make 102 bytes, over the limit though only 51 characters.
  // Exactly 100 bytes passes, and so do an empty map and an empty key and value. With both too
  // long, the key is reported.
  const std::string two_byte_51 = [] {
    std::string s;
    for (int i = 0; i < 51; ++i) s += "\u00e9";
    return s;
  }();
  EXPECT_TRUE(validate_labels({}));
  EXPECT_TRUE(validate_labels(Labels{{std::string(100, 'k'), std::string(100, 'v')}, {"", ""}}));
  EXPECT_EQ(validate_labels(Labels{{k101, "v"}}).error().message,
            "Label key " + k101 + " is too long (101 > 100)");
  EXPECT_EQ(validate_labels(Labels{{"k", two_byte_51}}).error().message,
            "Label value " + two_byte_51 + " is too long (102 > 100)");
  EXPECT_EQ(validate_labels(Labels{{k101, k101}}).error().message,
            "Label key " + k101 + " is too long (101 > 100)");
}

}  // namespace
}  // namespace qel::collections::roles
