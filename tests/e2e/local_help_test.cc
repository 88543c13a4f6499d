// The help pages of the sign-in, token, endorse and invoke commands.

#include <gtest/gtest.h>

#include "sdk/tests/golden.h"
#include "tests/e2e/qel_run.h"

namespace qel::testing {
namespace {

TEST(LocalCommandsHelp, Pages) {
  QelSandbox sandbox;
  struct Case {
    std::vector<std::string> args;
    std::string golden;
  };
  const Case cases[] = {
      {{"auth", "--help"}, "help/auth.txt"},
      {{"tarsil-auth", "--help"}, "help/tarsil_auth.txt"},
      {{"issue", "token", "--help"}, "help/issue_token.txt"},
      {{"redeem", "token", "--help"}, "help/redeem_token.txt"},
      {{"verify", "--help"}, "help/verify.txt"},
      {{"verify", "redeemable-token", "--help"}, "help/verify_redeemable_token.txt"},
      {{"endorse", "contract", "--help"}, "help/endorse_contract.txt"},
      {{"invoke", "--help"}, "help/invoke.txt"},
      {{"invoke", "action", "--help"}, "help/invoke_action.txt"},
      {{"help", "invoke", "action"}, "help/invoke_action.txt"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.golden);
    const ChildResult result = sandbox.run(c.args);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "");
    QEL_EXPECT_GOLDEN(c.golden, result.out);
  }
  QEL_SKIP_IF_ACCEPTING();
}

}  // namespace
}  // namespace qel::testing
