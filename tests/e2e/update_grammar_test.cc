// The help pages of `qel update` and `qel delete`.

#include <gtest/gtest.h>

#include "sdk/tests/golden.h"
#include "tests/e2e/qel_run.h"

namespace qel::test_support {
namespace {

// `u` and `d` share the long commands' pages; bare `update`, `delete` and `role-binding-subjects`
// exit 2, while -h and --help exit 0.
TEST(UpdateGrammarE2e, HelpPages) {
  QelSandbox sandbox;
  const HelpCase cases[] = {
      {{"update"}, "help/update.txt", 2, true},
      {{"u", "--help"}, "help/update.txt", 0, false},
      {{"update", "a", "-h"}, "help/update_account_metadata.txt", 0, false},
      {{"update", "as", "-h"}, "help/update_account_set.txt", 0, false},
      {{"update", "rm", "-h"}, "help/update_role_metadata.txt", 0, false},
      {{"update", "role-binding-subjects"}, "help/update_role_binding_subjects.txt", 2, true},
      {{"update", "role-binding-subjects", "add", "-h"},
       "help/update_role_binding_subjects_add.txt", 0, false},
      {{"update", "transfer", "-h"}, "help/update_transfer.txt", 0, false},
      {{"delete"}, "help/delete.txt", 2, true},
      {{"d", "--help"}, "help/delete.txt", 0, false},
      {{"delete", "rb", "-h"}, "help/delete_role_binding.txt", 0, false},
  };
  // Each case's arguments are run in this sandbox and the output is compared with the named help
  // file.
  expect_help_pages(sandbox, cases);
  QEL_SKIP_IF_ACCEPTING();
}

}  // namespace
}  // namespace qel::test_support
