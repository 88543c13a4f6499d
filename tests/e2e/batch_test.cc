// `qel run FILE batch` against the test ledger: find commands run one after another, each
// printing exactly what it prints on the command line; a refused or failing command ends the
// batch with the output before it kept; a dry run prints the entries and sends nothing.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sdk/tests/golden.h"
#include "tests/e2e/find_fixture.h"

namespace qel::test_support {
namespace {

const std::string k_banks = "- cmd: {banks: {format: Json}}\n";
const std::string k_roles = "- cmd: {roles: {labels: [[team, ops]], format: Yaml}}\n";
const std::string k_uuid = "- create: {uuid: {}}\n";
const std::string k_refused =
    "error: non Get/Find/Query command in batch Create { cmd: Uuid { multiple: None } }";

TEST_F(FindFixture, BatchRunsEachCommandAsTyped) {
  sandbox.write("finds.yaml", k_banks + k_roles);
  sandbox.write("then_create.yaml", k_banks + k_roles + k_uuid + k_banks);
  sandbox.write("failing.yaml", k_banks + "- cmd: {accounts: {}}\n" + k_roles);
  const std::string banks = read_golden("find/banks.json");
  const std::string both = banks + read_golden("find/roles_by_labels.yaml");
  expect_at_ledger({
      {"two searches", {"run", "finds.yaml", "batch"}, 0, both, {}},
      {"a create ends the batch after the two before it",
       {"run", "then_create.yaml", "b"},
       1,
       both,
       {k_refused}},
      {"a failing search ends it with its own error",
       {"run", "failing.yaml", "batch"},
       1,
       banks,
       {"error: missing filter"}},
  });
}

// The entries of a batch dry run; the create after them is refused and nothing is sent.
TEST_F(FindFixture, BatchDryRunPrintsTheEntriesAndSendsNothing) {
  sandbox.write("then_create.yaml", k_banks + k_roles + k_uuid + k_banks);
  const std::size_t before = ledger.calls().size();
  const ChildResult result = run({"run", "then_create.yaml", "batch", "--dry-run"});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err_lines(), std::vector<std::string>{k_refused});
  QEL_EXPECT_GOLDEN("run/batch_dry_run.txt", result.out);
  EXPECT_EQ(ledger.calls().size(), before);
}

}  // namespace
}  // namespace qel::test_support
