// The commands and options that have a long help: "--help" shows it, "-h" keeps the help line.

#include <gtest/gtest.h>

#include "sdk/tests/golden.h"
#include "tests/e2e/qel_run.h"

namespace qel::test_support {
namespace {

TEST(LongHelpE2e, LongPageBesideShortPage) {
  QelSandbox sandbox;
  struct Case {
    std::vector<std::string> command;
    std::string page;  // "help/{page}.txt" is the long page, "help/{page}_short.txt" the short
  };
  const Case cases[] = {
      {{"create", "bank"}, "create_bank"},                // --account
      {{"create", "r"}, "create_role"},                   // --rule
      {{"update", "la"}, "update_account"},               // the command
      {{"update", "b"}, "update_bank"},                   // --account
      {{"update", "r"}, "update_role"},                   // --rule, --labels
      {{"update", "role-rules"}, "update_role_rules"},    // --rule
      {{"update", "rb"}, "update_role_binding"},          // --labels, --attributes
      {{"observe", "metrics"}, "observe_metrics"},        // the command
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.page);
    std::vector<std::string> short_args = c.command;
    short_args.push_back("-h");
    std::vector<std::string> long_args = c.command;
    long_args.push_back("--help");
    const ChildResult short_page = sandbox.run(short_args);
    const ChildResult long_page = sandbox.run(long_args);
    EXPECT_EQ(short_page.status, 0);
    EXPECT_EQ(long_page.status, 0);
    EXPECT_EQ(short_page.err, "");
    EXPECT_EQ(long_page.err, "");
    EXPECT_NE(short_page.out, long_page.out);
    QEL_EXPECT_GOLDEN("help/" + c.page + "_short.txt", short_page.out);
    QEL_EXPECT_GOLDEN("help/" + c.page + ".txt", long_page.out);
  }
  QEL_SKIP_IF_ACCEPTING();
}

}  // namespace
}  // namespace qel::test_support
