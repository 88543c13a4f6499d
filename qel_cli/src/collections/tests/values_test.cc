// Document ids, bank enums, attribute values and expressions from text, JSON and batch YAML.

#include <gtest/gtest.h>

#include "qel_cli/src/collections/banks.h"
#include "qel_cli/src/collections/pretty_id.h"
#include "qel_cli/src/collections/role_bindings.h"
#include "sdk/src/format/debug_form.h"
#include "sdk/src/format/read_value.h"

namespace qel::collections {
namespace {

// Thirty-two hex digits in any case, with or without dashes or braces, make a UUID, which prints
// in lower case with dashes. Other even numbers of hex digits, the empty text among them, stay a
// hex id printed in lower case. Odd length, a prefix, spaces and non-hex letters are refused.
TEST(PrettyIdTest, Texts) {
  struct Case {
    std::string_view in, text;
    bool uuid;
  };
  const Case cases[] = {
      {"3F2E1D0C-FBEA-4D9C-8B7A-695847362514", "3f2e1d0c-fbea-4d9c-8b7a-695847362514", true},
      {"3f2e1d0cfbea4d9c8b7a695847362514", "3f2e1d0c-fbea-4d9c-8b7a-695847362514", true},
      {"{3f2e1d0c-fbea-4d9c-8b7a-695847362514}", "3f2e1d0c-fbea-4d9c-8b7a-695847362514", true},
      {"3F2E1D0CFBEA4D9C8B7A6958473625", "3f2e1d0cfbea4d9c8b7a6958473625", false},
      {"3f2e1d0cfbea4d9c8b7a69584736251401", "3f2e1d0cfbea4d9c8b7a69584736251401", false},
      {"", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    auto id = PrettyId::from_str(c.in);
    ASSERT_TRUE(id);
    EXPECT_EQ(id->to_string(), c.text);
    EXPECT_EQ(id->is_uuid(), c.uuid);
  }
  for (std::string_view bad : {"abc", "0x12", "ab cd", "zz"}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(PrettyId::from_str(bad).error().message, "id must be a uuid or hex");
  }
  // A hex id keeps its raw bytes, two digits to each byte.
  EXPECT_EQ(PrettyId::from_str("0102")->to_bytes(), "\x01\x02");
}

// A hex id shows its bytes as a byte string, on one line and over lines alike.
TEST(PrettyIdTest, DebugForms) {
  struct Case {
    std::string_view in, line, pretty;
  };
  // The third row checks that quote, backslash and newline bytes are escaped in the byte string,
  // and that those escapes are escaped again in the pretty form. A 32-digit input takes the Uuid
  // form instead.
  const Case cases[] = {
      {"ABCD", R"(Hex(b"\xab\xcd"))", "Hex(\n    b\"\\xab\\xcd\",\n)"},
      {"", R"(Hex(b""))", "Hex(\n    b\"\",\n)"},
      {"41225c0a", R"(Hex(b"A\"\\\n"))", "Hex(\n    b\"A\\\"\\\\\\n\",\n)"},
      {"3f2e1d0cfbea4d9c8b7a695847362514", "Uuid(3f2e1d0c-fbea-4d9c-8b7a-695847362514)",
       "Uuid(\n    3f2e1d0c-fbea-4d9c-8b7a-695847362514,\n)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    const auto id = PrettyId::from_str(c.in);
    ASSERT_TRUE(id);
    EXPECT_EQ(debug_line(*id), c.line);
    EXPECT_EQ(debug_pretty(*id), c.pretty);
  }
}

// The reader comes in as a lambda so one helper serves every type, and any success collapses to
// "<read>".
std::string batch_error(std::string_view yaml, auto read) {
  auto node = parse_yaml(yaml);
  if (!node) return "parse: " + node.error().message;
  auto value = read(*node);
  return value ? "<read>" : value.error().message;
}

// Reading from text ignores case but does no trimming, so a trailing space fails. Batch YAML
// reading is case-sensitive and names the variants it knows. An unquoted number is an integer and
// not an id, while the quoted '123' fails because of its odd length.
TEST(BanksTest, StatusAndAccountType) {
  using banks::BankStatus;
  EXPECT_EQ(banks::bank_status_from_str("ACTIVE"), BankStatus::Active);
  EXPECT_EQ(banks::bank_status_from_str("Active"), BankStatus::Active);
  EXPECT_EQ(banks::bank_status_from_str("terminated"), BankStatus::Terminated);
  EXPECT_EQ(banks::bank_status_from_str("inactive").error().message, "no match found");
  EXPECT_EQ(banks::bank_status_from_str("active ").error().message, "no match found");
  const auto status = [](const YamlNode& n) { return read_value<BankStatus>(n); };
  const auto type = [](const YamlNode& n) { return read_value<banks::BankAccountType>(n); };
  const auto id = [](const YamlNode& n) { return read_value<PrettyId>(n); };
  EXPECT_EQ(batch_error("Active", status), "<read>");
  EXPECT_EQ(batch_error("active", status),
            "unknown variant `active`, expected one of `Active`, `Pending`, `Suspended`, "
            "`Terminated`");
  EXPECT_EQ(batch_error("2", status), "invalid type: integer `2`, expected string or map");
  EXPECT_EQ(batch_error("Drm", type), "<read>");
  EXPECT_EQ(batch_error("DRM", type), "unknown variant `DRM`, expected `Cbdc` or `Drm`");
  EXPECT_EQ(batch_error("1234", id), "invalid type: integer `1234`, expected a string");
  EXPECT_EQ(batch_error("'1234'", id), "<read>");
  EXPECT_EQ(batch_error("'123'", id), "id must be a uuid or hex");
}

using role_bindings::Attribute;
using role_bindings::AttributeValue;
using role_bindings::Expression;

// Non-negative integers become Uint and negative ones Int. Any number with a fraction or exponent,
// and an integer beyond the uint64 range, becomes Float. The debug line lists the members in key
// order, not in input order.
TEST(RoleBindingValuesTest, AttributesFromJson) {
  auto attrs = Attribute::from_str(
      R"( {"u": 5, "i": -5, "f": 5.0, "e": 1e3, "b": true, "s": "5", "max": 18446744073709551615,
          "big": 18446744073709551616, "u": 6} )");
  ASSERT_TRUE(attrs) << attrs.error().message;
  const auto& a = attrs->attributes;
  EXPECT_EQ(a.at("u"), AttributeValue(std::uint64_t{6}));  // the repeated member replaces
  EXPECT_EQ(a.at("i"), AttributeValue(std::int64_t{-5}));
  EXPECT_EQ(a.at("f"), AttributeValue(5.0));
  EXPECT_EQ(a.at("e"), AttributeValue(1000.0));
  EXPECT_EQ(a.at("b"), AttributeValue(true));
  EXPECT_EQ(a.at("s"), AttributeValue(std::string("5")));
  EXPECT_EQ(a.at("max"), AttributeValue(std::numeric_limits<std::uint64_t>::max()));
  EXPECT_EQ(a.at("big"), AttributeValue(18446744073709551616.0));
  EXPECT_EQ(debug_line(*attrs), R"(Attribute({"b": Bool(true), "big": Float(1.8446744073709552e19), )"
                                R"("e": Float(1000.0), "f": Float(5.0), "i": Int(-5), )"
                                R"("max": Uint(18446744073709551615), "s": String("5"), "u": Uint(6)}))");
  // An empty object gives an empty map and not an error.
  EXPECT_EQ(Attribute::from_str("{}")->attributes.size(), 0u);
  EXPECT_EQ(Expression::from_str(R"({"roles": "x > 1"})")->expressions.at("roles"), "x > 1");
}

TEST(RoleBindingValuesTest, RefusedJsonTexts) {
  struct Case {
    std::string_view in, want;
  };
  // Null, arrays and objects match no attribute variant, so only scalars can be attribute values.
  // The top level must be an object with nothing after it.
  const Case attribute_cases[] = {
      {R"({"a": null})", "data did not match any variant of untagged enum AttributeValue at line 1 column 11"},
      {R"({"a": [1], "b": 2})", "data did not match any variant of untagged enum AttributeValue at line 1 column 9"},
      {R"({"a": {"x": 1}})", "data did not match any variant of untagged enum AttributeValue at line 1 column 15"},
      {"[]", "invalid type: sequence, expected a map at line 1 column 1"},
      {R"({"a": 1} x)", "trailing characters at line 1 column 10"},
  };
  for (const Case& c : attribute_cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(Attribute::from_str(c.in).error().message, c.want);
  }
  // Expression values must be strings, and numbers are not turned into text.
  EXPECT_EQ(Expression::from_str(R"({"a": 5})").error().message,
            "invalid type: integer `5`, expected a string at line 1 column 7");
  EXPECT_EQ(Expression::from_str(R"(["a"])").error().message,
            "invalid type: sequence, expected a map at line 1 column 1");
  EXPECT_EQ(Expression::from_str("{} {}").error().message, "trailing characters at line 1 column 4");
}

// Batch YAML gives the same number kinds as JSON. A bare word such as text is read as a string,
// and a quoted '5' stays a string.
TEST(RoleBindingValuesTest, FromBatchYaml) {
  auto node = parse_yaml("{u: 5, i: -5, f: 5.0, b: true, s: '5', t: text}");
  ASSERT_TRUE(node);
  auto attrs = read_value<Attribute>(*node);
  ASSERT_TRUE(attrs) << attrs.error().message;
  EXPECT_EQ(attrs->attributes.at("u"), AttributeValue(std::uint64_t{5}));
  EXPECT_EQ(attrs->attributes.at("i"), AttributeValue(std::int64_t{-5}));
  EXPECT_EQ(attrs->attributes.at("f"), AttributeValue(5.0));
  EXPECT_EQ(attrs->attributes.at("s"), AttributeValue(std::string("5")));
  const auto attribute = [](const YamlNode& n) { return read_value<Attribute>(n); };
  const auto expression = [](const YamlNode& n) { return read_value<Expression>(n); };
  // ~ is refused here as an attribute value, just as null is in JSON.
  EXPECT_EQ(batch_error("{a: ~}", attribute),
            "data did not match any variant of untagged enum AttributeValue");
  EXPECT_EQ(batch_error("[a]", attribute), "invalid type: sequence, expected a map");
  EXPECT_EQ(batch_error("{roles: 5}", expression), "invalid type: integer `5`, expected a string");
}

}  // namespace
}  // namespace qel::collections
