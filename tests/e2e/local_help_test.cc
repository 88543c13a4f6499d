// The help pages of the sign-in, token, endorse and invoke commands.

#include <gtest/gtest.h>

#include "sdk/tests/golden.h"
#include "tests/e2e/qel_run.h"

namespace qel::test_support {
namespace {

// "help invoke action" and "invoke action --help" share one golden file, so both forms must print
// the same page.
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

// `text` without its terminal styles (ESC "[" ... "m").
std::string without_styles(std::string text) {
  // Each escape sequence from ESC through the next 'm' is erased, and the search resumes at the
  // same place because the text has shifted left. For example, "\x1b[1mqel\x1b[0m" becomes "qel".
  for (std::size_t at = text.find("\x1b["); at != std::string::npos; at = text.find("\x1b[", at)) {
    text.erase(at, text.find('m', at) - at + 1);
  }
  return text;
}

// A hand-written usage line sets words in bold on a terminal only; into a pipe the same page
// comes plain.
TEST(LocalCommandsHelp, StylesOnlyOnATerminal) {
  QelSandbox sandbox;
  const std::vector<std::string> pages[] = {
      {"invoke", "action", "--help"}, {"find", "transfers", "--help"}, {"find", "actions", "-h"}};
  for (const auto& args : pages) {
    SCOPED_TRACE(args[1]);
    const ChildResult piped = sandbox.run(args);
    // The same page with the child's stdout on a terminal.
    const ChildResult terminal = sandbox.run(args, "", ChildStdout::Terminal);
    EXPECT_EQ(piped.status, 0);
    EXPECT_EQ(terminal.status, 0);
    EXPECT_EQ(piped.out.find('\x1b'), std::string::npos) << piped.out;
    EXPECT_NE(terminal.out.find("\x1b[1m"), std::string::npos) << terminal.out;
    // Styles may only be added on a terminal: stripping them must give exactly the piped page.
    EXPECT_EQ(without_styles(terminal.out), piped.out);
  }
  const ChildResult terminal =
      sandbox.run({"invoke", "action", "--help"}, "", ChildStdout::Terminal);
  // The exact usage line: a 20-space indent, and bold then reset around the program path and each
  // required option.
  EXPECT_NE(terminal.out.find("\n                    \x1b[1mqel invoke action\x1b[0m [OPTIONS] "
                              "\x1b[1m--name\x1b[0m <NAME> \x1b[1m--from\x1b[0m <FROM> "
                              "\x1b[1m--to\x1b[0m <TO>\n"),
            std::string::npos)
      << terminal.out;
}

}  // namespace
}  // namespace qel::test_support
