// Update and delete commands in migration files: the document operations they become, sent
// with the file's other operations as one transaction, and the ones a migration refuses.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sdk/model/model.pb.h"
#include "tests/e2e/update_fixture.h"

namespace qel::test_support {
namespace {

using Paths = std::vector<std::string>;

class UpdateMigrationE2e : public UpdateE2e {
 protected:
  std::string element(const std::string& kind, const std::string& fields) const {
    return "- cmd: {" + kind + ": {" + fields + "}}\n";
  }
};

TEST_P(UpdateMigrationE2e, UpdatesAndDeletesGoOutAsOneTransaction) {
  // An element holding only `id` is a delete; one holding more of a kind's update options is
  // that update.
  sandbox.write("m.yaml",
                element("accountMetadata", std::string("id: ") + k_metadata + ", name: Carol") +
                    element("role", std::string("id: ") + k_role + ", name: ops, rule: []") +
                    element("bank", std::string("id: ") + k_bank +
                                        ", accounts: [{account_type: Drm, id: '01ab'}], "
                                        "status: Pending, endpoint: ' as written '") +
                    element("roleMetadata", std::string("id: ") + k_role + ", description: d") +
                    element("accountSet", std::string("id: ") + k_set));
  const ChildResult result = qel({"run", "m.yaml", "migration"});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.out + result.err, "");
  ASSERT_EQ(transaction_count(), 1u);
  const auto ops = last_payload().data().document_operations().operations();
  ASSERT_EQ(ops.size(), 5);
  EXPECT_EQ(ops[0].update_document().collection(), "account-metadata");
  EXPECT_EQ(mask_of(ops[0]), Paths{"name"});
  EXPECT_EQ(mask_of(ops[1]), Paths{"name"});  // an empty rule list leaves the rules alone
  EXPECT_TRUE(ops[1].update_document().merge_repeated());
  EXPECT_EQ(ops[2].update_document().collection(), "banks");
  EXPECT_EQ(mask_of(ops[2]), (Paths{"accounts", "status", "endpoint"}));
  const auto bank = protos::decode<sdk::model::Bank>(ops[2].update_document().document());
  ASSERT_TRUE(bank.has_value());
  EXPECT_EQ(bank->endpoint(), " as written ");  // files skip the command line's checks
  EXPECT_EQ(bank->accounts(0).account_id(), "\x01\xab");
  EXPECT_EQ(mask_of(ops[3]), Paths{"description"});
  EXPECT_EQ(ops[4].delete_document().collection(), "account-sets");
  EXPECT_EQ(ops[4].delete_document().primary_key().bytes_value(), set_bytes);
  EXPECT_FALSE(last_response().has_error());
}

// Every command is converted before anything is sent, so a refused one leaves the valid update
// before it unsent.
TEST_P(UpdateMigrationE2e, RefusedUpdatesSendNothing) {
  const std::string first = element("roleMetadata", std::string("id: ") + k_role + ", name: x");
  const struct {
    const char* name;
    std::string element;
    std::string error;
  } cases[] = {
      {"a transfer commit", element("transfer", "id: 42, state: Accept"), "error: Not supported"},
      {"account settings", element("account", "id: " + alice_hex + ", commit_thresholds: []"),
       "error: Not supported"},
      // An empty mask may replace the whole stored document.
      {"no field given", element("roleMetadata", std::string("id: ") + k_role + ", labels: null"),
       "error: no fields specified, nothing was updated"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    sandbox.write("m.yaml", first + c.element);
    const ChildResult result = qel({"run", "m.yaml", "migration"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err_lines(), std::vector<std::string>{c.error});
  }
  EXPECT_EQ(transaction_count(), 0u);

  // A delete is no batch command; its dry run in a migration shows the id's kind.
  sandbox.write("d.yaml", element("role", std::string("id: ") + k_role));
  const QelCase batch[] = {
      {"delete in a batch",
       {"run", "d.yaml", "batch"},
       1,
       "",
       {std::string("error: non Get/Find/Query command in batch Delete { cmd: Role("
                    "DeleteStoreItemArgs { id: Uuid(") +
        k_role + ") }) }"}},
      {"delete in a migration dry run",
       {"run", "d.yaml", "migration", "--dry-run"},
       0,
       std::string("\ndeleting: Role(\n    DeleteStoreItemArgs {\n        id: Uuid(\n            ") +
           k_role + ",\n        ),\n    },\n)\n",
       {}},
  };
  expect_runs_sending_nothing(batch);
}

QEL_OVER_BOTH_TRANSPORTS(UpdateMigrationE2e);

}  // namespace
}  // namespace qel::test_support
