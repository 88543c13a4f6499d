// The migration and batch files that the README shows, taken from the README itself and run as
// written against the test ledger, so that what it shows a newcomer stays true.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "codecs/src/base64.h"
#include "sdk/document.pb.h"
#include "tests/e2e/create_fixture.h"

namespace qel::test_support {
namespace {

// The README block that starts with the comment line "# {name}:": its lines after that one,
// without their four-space indent, up to the first line that is not indented.
std::string readme_block(std::string_view name) {
  std::ifstream in(QEL_README);
  std::string line, block;
  bool inside = false;
  const std::string head = "    # " + std::string(name) + ":";
  while (std::getline(in, line)) {
    if (!inside) {
      inside = line.rfind(head, 0) == 0;
    } else if (line.rfind("    ", 0) == 0) {
      block += line.substr(4) + "\n";
    } else {
      break;
    }
  }
  EXPECT_FALSE(block.empty()) << "no block \"" << head << "\" in " << QEL_README;
  return block;
}

// The lines of `text`, without their line ends.
std::vector<std::string> lines_with_text(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

using ReadmeExamplesE2e = CreateE2e;

TEST_P(ReadmeExamplesE2e, TheMigrationAndTheBatchRunAsWritten) {
  sandbox.write("migration.yaml", readme_block("migration.yaml"));
  sandbox.write("batch.yaml", readme_block("batch.yaml"));

  const ChildResult dry =
      sandbox.run(with_ledger({"run", "migration.yaml", "migration", "--dry-run"}));
  EXPECT_EQ(dry.status, 0) << dry.err;
  std::vector<std::string> entries;  // the first line of each entry, in file order
  for (const auto& line : lines_with_text(dry.out)) {
    for (std::string_view verb : {"creating: ", "updating: ", "deleting: "}) {
      if (line.rfind(verb, 0) == 0) entries.push_back(line);
    }
  }
  EXPECT_EQ(entries, (std::vector<std::string>{"creating: AccountMetadata(", "creating: Role(",
                                               "updating: AccountMetadata(", "deleting: Role("}));

  const std::size_t before = transaction_count();
  const ChildResult migration = qel({"run", "migration.yaml", "migration"});
  EXPECT_EQ(migration.status, 0) << migration.err;
  EXPECT_EQ(migration.out + migration.err, "");
  ASSERT_EQ(transaction_count(), before + 1);
  using Op = sdk::Operation;
  std::vector<Op::OperationCase> sent;
  const auto payload = last_payload();
  for (const auto& op : payload.data().document_operations().operations()) {
    sent.push_back(op.operation_case());
  }
  EXPECT_EQ(sent, (std::vector<Op::OperationCase>{Op::kInsertDocument, Op::kInsertDocument,
                                                  Op::kUpdateDocument, Op::kDeleteDocument}));
  EXPECT_FALSE(last_response().has_error());

  const std::string alice_b = R"({
  "id": "6b1c1e4e-7d1f-4c55-9d3a-4f6f1b7d2a10",
  "owner": ")" + encode_base64(signer_key) + R"(",
  "profile_image_url": "",
  "name": "Alice B",
  "public_name": "",
  "isin": "US0378331005",
  "dti": "",
  "issuer_bank_id": ""
})";
  std::string listed;  // the same record as the one element of a list, indented once more
  for (const auto& line : lines_with_text(alice_b)) listed += "  " + line + "\n";
  const ChildResult batch = qel({"run", "batch.yaml", "batch"});
  EXPECT_EQ(batch.status, 0) << batch.err;
  EXPECT_EQ(batch.err, "");
  EXPECT_EQ(batch.out, alice_b + "\n[\n" + listed + "]\n");
}

QEL_OVER_BOTH_TRANSPORTS(ReadmeExamplesE2e);

}  // namespace
}  // namespace qel::test_support
