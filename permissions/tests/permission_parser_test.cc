/*
 * Tests parse_permission and verb_from_str. The tests check that every verb name parses back to
 * its own verb, that qualified tokens keep their action, and that equality tells a wildcard from a
 * qualified permission. Refused tokens must give their exact messages. Several cases are chosen so
 * that two checks could both fire, which fixes the order in which the checks run.
 */
#include "permissions/src/permission_parser.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace qel::permission_parser {
namespace {

TEST(PermissionParserTest, EveryVerbAloneParsesWithoutAction) {
  // Walks the enumerator values 0 through Revoke, which relies on the enumeration's default
  // contiguous numbering.
  for (int i = 0; i <= static_cast<int>(Verb::Revoke); ++i) {
    const auto verb = static_cast<Verb>(i);
    SCOPED_TRACE(std::string(verb_name(verb)));
    // Round-trips each name from verb_name through the parser, so the name table and the
    // enumeration must stay aligned.
    EXPECT_EQ(parse_permission(verb_name(verb)), (Permission{verb, std::nullopt}));
  }
}

TEST(PermissionParserTest, QualifiedTokens) {
  EXPECT_EQ(parse_permission("Update:set_issuance_limit"),
            (Permission{Verb::Update, "set_issuance_limit"}));
  EXPECT_EQ(parse_permission("Read:X_1"), (Permission{Verb::Read, "X_1"}));
  EXPECT_EQ(parse_permission("Commit:x"), (Permission{Verb::Commit, "x"}));
}

TEST(PermissionParserTest, EqualityTellsWildcardFromAction) {
  // A wildcard has action nullopt, which the defaulted equality treats as different from any
  // present action.
  EXPECT_NE(*parse_permission("Transact"), *parse_permission("Transact:x"));
  EXPECT_NE(*parse_permission("Transact:x"), *parse_permission("Transact:y"));
  EXPECT_EQ(*parse_permission("Transact:x"), *parse_permission("Transact:x"));
}

TEST(PermissionParserTest, RefusedTokensAndTheirMessages) {
  struct Case {
    std::string in, want;
  };
  const std::string bad_chars = " has invalid characters in action; only ASCII alphanumerics "
                                "and '_' are allowed";
  const std::string deny = "'Deny' is not a verb; set effect = Deny on the rule instead";
  // Ambiguous cases pin the order of the checks: "Deny:x-y" reports its characters before Deny,
  // "Grnt:x" reports an unknown verb rather than the Grant rule, and "Update::" reports a second
  // separator.
  const Case cases[] = {
      {"read", "unknown verb 'read'"},
      {"READ", "unknown verb 'READ'"},
      {"", "unknown verb ''"},
      {":set", "unknown verb ''"},
      {" Read", "permission ' Read' has leading or trailing whitespace"},
      {"Read\n", "permission 'Read\n' has leading or trailing whitespace"},
      {"Read\u00a0", "permission 'Read\u00a0' has leading or trailing whitespace"},
      {"\u3000Read", "permission '\u3000Read' has leading or trailing whitespace"},
      {"Re ad", "unknown verb 'Re ad'"},
      {"Update:a b", "permission 'Update:a b'" + bad_chars},
      {"Update:", "permission 'Update:' has empty action after ':'"},
      {"Update:a:b", "permission 'Update:a:b' has more than one ':' separator"},
      {"Update::", "permission 'Update::' has more than one ':' separator"},
      {"Update:a-b", "permission 'Update:a-b'" + bad_chars},
      {"Update:\u00e9", "permission 'Update:\u00e9'" + bad_chars},
      {"Update:\u0661", "permission 'Update:\u0661'" + bad_chars},
      {"Deny", deny},
      {"Deny:x", deny},
      {"Deny:x-y", "permission 'Deny:x-y'" + bad_chars},
      {"Grant:x", "verb 'Grant' does not accept an action qualifier"},
      {"Revoke:x", "verb 'Revoke' does not accept an action qualifier"},
      {"Grnt:x", "unknown verb 'Grnt'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    auto got = parse_permission(c.in);
    // ASSERT stops this case before error() is called on a successful result.
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error(), c.want);
  }
}

TEST(PermissionParserTest, VerbFromStrIsExact) {
  EXPECT_EQ(verb_from_str("Grant"), Verb::Grant);
  // verb_from_str does no white space check of its own, so a trailing blank simply makes the name
  // unknown.
  EXPECT_EQ(verb_from_str("Grant ").error(), "unknown verb 'Grant '");
}

}  // namespace
}  // namespace qel::permission_parser
