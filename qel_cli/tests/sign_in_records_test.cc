// The records of the sign-in, token, endorse and invoke commands as batch files read them and as
// the debug form shows them: secrets never appear in the debug form.

#include <gtest/gtest.h>

#include <string>

#include "qel_cli/src/commands/auth/auth.h"
#include "qel_cli/src/commands/endorse/endorse.h"
#include "qel_cli/src/commands/invoke/invoke.h"
#include "qel_cli/src/commands/tarsil_auth/tarsil_auth.h"
#include "qel_cli/src/commands/token/token.h"
#include "sdk/src/format/debug_form.h"
#include "sdk/src/format/read_value.h"

namespace qel::cli {
namespace {

// The debug form of the record a batch document holds, or the reader's error.
template <class T>
std::string debug_or_error(std::string_view yaml) {
  auto node = parse_yaml(yaml);
  if (!node) return "yaml: " + node.error().message;
  auto value = read_value<T>(*node);
  if (!value) return "error: " + value.error().message;
  return debug_line(*value);
}

TEST(SignInRecordsTest, SignInRecordsHideTheirSecrets) {
  EXPECT_EQ(debug_or_error<Auth>("{username: alice, password: s3cret, stdout: true}"),
            "Auth { username: Some(\"alice\"), password: Some(\"***\"), stdout: true }");
  EXPECT_EQ(debug_or_error<Auth>("{stdout: false, other: 1}"),
            "Auth { username: None, password: None, stdout: false }");
  EXPECT_EQ(debug_or_error<Auth>("{username: alice}"), "error: missing field `stdout`");
  EXPECT_EQ(debug_or_error<Auth>("5"), "error: invalid type: integer `5`, expected struct Auth");
  EXPECT_EQ(debug_or_error<TarsilAuth>("{auth_url: 'https://x', client_secret: s, stdout: false}"),
            "TarsilAuth { auth_url: \"https://x\", client_secret: \"***\", stdout: false }");
  EXPECT_EQ(debug_or_error<TarsilAuth>("{auth_url: 'https://x', stdout: false}"),
            "error: missing field `client_secret`");
}

TEST(SignInRecordsTest, TokenEndorseAndInvokeRecords) {
  struct Case {
    std::string yaml, want;
  };
  const Case issue_cases[] = {
      {"Token: {from: [a.tok, b.tok], values: [5, 7], to: AAE=}",
       "Token { from: [\"a.tok\", \"b.tok\"], values: [5, 7], to: \"AAE=\" }"},
      {"Token: [[a.tok], [1], AAE=]", "Token { from: [\"a.tok\"], values: [1], to: \"AAE=\" }"},
      {"Token: {from: [a.tok], to: AAE=}", "error: missing field `values`"},
  };
  for (const auto& c : issue_cases) {
    SCOPED_TRACE(c.yaml);
    EXPECT_EQ(debug_or_error<Issue>(c.yaml), c.want);
  }
  EXPECT_EQ(debug_or_error<Redeem>("Token: {token: rt.tok, account: '01000000000000000000000000000000'}"),
            "Token { token: \"rt.tok\", account: [1] }");
  EXPECT_EQ(debug_or_error<Verify>("RedeemableToken: {master: m.tok, file: rt.tok}"),
            "RedeemableToken { master: \"m.tok\", file: \"rt.tok\" }");
  EXPECT_EQ(debug_or_error<Verify>("OfflineToken: {}"), "error: missing field `file`");
  EXPECT_EQ(debug_or_error<Endorse>("contract: {path: p.bin}"),
            "Contract { path: \"p.bin\", output: None }");
  // Both payload sources may stand in a record; the command takes the option's.
  EXPECT_EQ(debug_or_error<Invoke>("action: {name: ping, from: '01000000000000000000000000000000', "
                                   "payload: x, file: f}"),
            "Action { name: \"ping\", from: [1], to: None, "
            "payload: Some(\"x\"), file: Some(\"f\") }");
}

}  // namespace
}  // namespace qel::cli
