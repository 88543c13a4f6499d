// `qel create role-binding`: subjects, guard expressions, attributes, expiry and labels as the
// stored document holds them, and the checks that refuse a binding before anything is sent.

#include <gtest/gtest.h>

#include <chrono>
#include <map>

#include "sdk/rbac.pb.h"
#include "tests/e2e/create_fixture.h"

namespace qel::test_support {
namespace {

using CreateRoleBindingsE2e = CreateE2e;

// Checks role-binding creation through the CreateE2e fixture. Each test runs the command, reads
// back the stored sdk::RoleBinding with last_document and compares it field by field. One test
// fixes the defaults, one sends every option, and one walks the refusals in the order the build
// checks them, ending with option-parser usage errors. QEL_OVER_BOTH_TRANSPORTS instantiates each
// test.
QEL_OVER_BOTH_TRANSPORTS(CreateRoleBindingsE2e);

// A dashed UUID, sent as its 16 bytes and printed back through uuid_of.
constexpr std::string_view k_role = "5d0c6a4e-2f1b-4d3c-9a8b-7c6d5e4f3a2b";

TEST_P(CreateRoleBindingsE2e, OnlyTheRole) {
  const ChildResult result = qel({"create", "role-binding", "-r", std::string(k_role)});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.err_lines(), std::vector<std::string>{"Created role-bindings resource:"});
  const auto binding = last_document<sdk::RoleBinding>();
  EXPECT_EQ(result.out, uuid_of(binding.id()) + "\n");
  EXPECT_EQ(uuid_of(binding.role()), k_role);
  EXPECT_EQ(binding.name(), "");
  EXPECT_EQ(binding.subjects_size(), 0);
  EXPECT_FALSE(binding.is_universal());
  // Owner and creator both default to the signer's key.
  EXPECT_EQ(binding.owner(), signer_key);
  EXPECT_EQ(binding.created_by(), signer_key);
  EXPECT_EQ(binding.description(), "");
  EXPECT_FALSE(binding.has_expires_at());
  EXPECT_TRUE(binding.labels().empty());
  EXPECT_EQ(binding.expressions_size(), 0);
  EXPECT_EQ(binding.attributes_size(), 0);
  EXPECT_EQ(binding.created_at(), binding.updated_at());
  // Sixteen decimal digits fit a present-day time in microseconds since 1970; seconds would have
  // 10 digits and milliseconds 13.
  EXPECT_EQ(std::to_string(binding.created_at()).size(), 16u);  // microseconds
}

TEST_P(CreateRoleBindingsE2e, EveryOptionReachesTheDocument) {
  const std::string id = "1a2b3c4d-5e6f-4a1b-8c2d-3e4f5a6b7c8d";
  // Owner and subjects are base64, and the role is hex. --subjs adds subjects just like --subject,
  // and an empty subject is kept as empty bytes. -g takes a JSON object mapping collection to
  // expression, and --expires-at accepts an offset and a fraction.
  const ChildResult result = qel(
      {"create", "rb", "-i", id, "-n", "ops", "-o", "AQID", "-r", "0a0b0c", "--subject", "AQID",
       "--subjs", "+/8=", "--subject", "", "-g", R"({"roles": "true", "banks": "a == 1"})",
       "--universal", "-d", "binding", "--expires-at", "2030-01-01T00:00:00.1239+02:00", "-l",
       "a=b=c", "-l", "=b", "-l", "k=1", "-l", "k=2", "--attributes",
       R"({"u": 5, "i": -5, "f": 2.5, "b": true, "s": "x"})"});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.out, id + "\n");
  const auto binding = last_document<sdk::RoleBinding>();
  EXPECT_EQ(binding.name(), "ops");
  EXPECT_EQ(binding.owner(), "\x01\x02\x03");
  EXPECT_EQ(binding.created_by(), signer_key);
  EXPECT_EQ(binding.role(), "\x0a\x0b\x0c");
  ASSERT_EQ(binding.subjects_size(), 3);
  EXPECT_EQ(binding.subjects(0), "\x01\x02\x03");
  EXPECT_EQ(binding.subjects(1), "\xfb\xff");
  EXPECT_EQ(binding.subjects(2), "");
  EXPECT_TRUE(binding.is_universal());
  EXPECT_EQ(binding.description(), "binding");
  // 2029-12-31T22:00:00.123Z in milliseconds.
  EXPECT_EQ(binding.expires_at(), 1893448800123u);

  std::map<std::string, std::string> expressions;
  // Expressions are gathered into a map so the check does not depend on the order of the JSON
  // keys.
  for (const auto& e : binding.expressions()) expressions[e.collection()] = e.expression();
  EXPECT_EQ(expressions, (std::map<std::string, std::string>{{"banks", "a == 1"}, {"roles", "true"}}));
  std::map<std::string, std::string> labels(binding.labels().begin(), binding.labels().end());
  // Labels split at the first '=' only, so a=b=c gives key a and value b=c. An empty key is
  // allowed, and of k=1 and k=2 the last one stays.
  EXPECT_EQ(labels, (std::map<std::string, std::string>{{"", "b"}, {"a", "b=c"}, {"k", "2"}}));

  std::map<std::string, sdk::Attribute::AttributeValue> attributes;
  // Each JSON value sets the matching field: a non-negative integer gives uint_value, a negative
  // one int_value and a fraction float_value.
  for (const auto& a : binding.attributes()) attributes[a.name()] = a.value();
  ASSERT_EQ(attributes.size(), 5u);
  EXPECT_EQ(attributes["u"].uint_value(), 5u);
  EXPECT_EQ(attributes["i"].int_value(), -5);
  EXPECT_EQ(attributes["f"].float_value(), 2.5);
  EXPECT_TRUE(attributes["b"].bool_value());
  EXPECT_EQ(attributes["s"].string_value(), "x");

  // Reusing the id with -e ends with status 0 and only a note on standard error.
  const QelCase exists[] = {
      {"same id", {"create", "rb", "-i", id, "-r", std::string(k_role), "-e"}, 0, "",
       {"A role-binding with that ID already exist. Use 'update role-binding' to modify an "
        "existing role-binding."}},
  };
  expect_runs(exists);
}

TEST_P(CreateRoleBindingsE2e, BuildChecksInTheirOrder) {
  const std::string role(k_role);
  // Each "\xC3\xA9" is one two-byte UTF-8 character, so 50 of them are 100 bytes and 51 are 102.
  // The first is accepted and the second refused, so the description limit is counted in bytes.
  std::string accented_50, accented_51;
  for (int i = 0; i < 50; ++i) accented_50 += "\xC3\xA9";
  accented_51 = accented_50 + "\xC3\xA9";
  const std::string format = "error: Invalid expires_at format (expected RFC3339 "
                             "YYYY-MM-DDTHH:MM:SSZ): ";
  // Rows follow the build's order. Subject decoding comes first, so a bad subject is reported even
  // beside a 101-byte description. Base64 errors give the byte value and offset, such as 33 at
  // offset 2 in AQ!D; B in AQB= leaves non-zero spare bits. Dates must be full RFC 3339 times, and
  // a past date, even one before 1970, gets the not-in-the-future message.
  const QelCase cases[] = {
      {"subject byte", {"create", "rb", "-r", role, "--subject", "AQ!D"}, 1, "",
       {"error: Invalid byte 33, offset 2."}},
      {"subject length", {"create", "rb", "-r", role, "--subject", "AQIDB"}, 1, "",
       {"error: Encoded text cannot have a 6-bit remainder."}},
      {"subject last symbol", {"create", "rb", "-r", role, "--subject", "AQB="}, 1, "",
       {"error: Invalid last symbol 66, offset 2."}},
      {"subject before description",
       {"create", "rb", "-r", role, "--subject", "!", "-d", std::string(101, 'x')}, 1, "",
       {"error: Invalid byte 33, offset 0."}},
      {"51 two-byte characters", {"create", "rb", "-r", role, "-d", accented_51}, 1, "",
       {"error: Description must be 100 characters or less"}},
      {"long label value",
       {"create", "rb", "-r", role, "-l", "k=" + std::string(101, 'v')}, 1, "",
       {"error: Label value " + std::string(101, 'v') + " is too long (101 > 100)"}},
      {"date only", {"create", "rb", "-r", role, "--expires-at", "2030-01-01"}, 1, "",
       {format + "premature end of input"}},
      {"letters", {"create", "rb", "-r", role, "--expires-at", "soon"}, 1, "",
       {format + "input contains invalid characters"}},
      {"trailing", {"create", "rb", "-r", role, "--expires-at", "2030-01-01T00:00:00Zx"}, 1, "",
       {format + "trailing input"}},
      {"month 13", {"create", "rb", "-r", role, "--expires-at", "2030-13-01T00:00:00Z"}, 1, "",
       {format + "input is out of range"}},
      {"past", {"create", "rb", "-r", role, "--expires-at", "2020-01-01T00:00:00Z"}, 1, "",
       {"error: expires_at must be in the future"}},
      {"before 1970", {"create", "rb", "-r", role, "--expires-at", "1969-12-31T23:59:59Z"}, 1, "",
       {"error: expires_at must be in the future"}},
  };
  expect_runs(cases);

  ASSERT_EQ(qel({"create", "rb", "-r", role, "-d", accented_50}).status, 0);
  EXPECT_EQ(last_document<sdk::RoleBinding>().description(), accented_50);

  const UsageCase usage[] = {
      {{"create", "rb"}, "error: the following required arguments were not provided:"},
      {{"create", "rb", "-r", "abc"},
       "error: invalid value 'abc' for '--role <ROLE>': id must be a uuid or hex"},
      {{"create", "rb", "-r", role, "-l", "novalue"},
       "error: invalid value 'novalue' for '--labels <LABELS>': missing value"},
      {{"create", "rb", "-r", role, "--attributes", R"({"n": null})"},
       "error: invalid value '{\"n\": null}' for '--attributes <ATTRIBUTES>': data did not match "
       "any variant of untagged enum AttributeValue at line 1 column 11"},
  };
  expect_usage_errors(usage);
}

TEST_P(CreateRoleBindingsE2e, WithoutASignerNothingIsChecked) {
  // Calls sandbox.run directly rather than qel, so only the ledger address and --no-tls are given
  // and no signer. The missing signer is reported ahead of the invalid subject "!".
  const ChildResult result = sandbox.run({"-s", ledger.address(), "--no-tls", "create", "rb",
                                          "-r", std::string(k_role), "--subject", "!"});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err_lines(), std::vector<std::string>{"error: signer missing"});
}

}  // namespace
}  // namespace qel::test_support
