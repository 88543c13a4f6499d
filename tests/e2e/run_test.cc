// `qel run`: command files loaded whole, then printed (dry run), run (batch) or sent
// (migration); what each kind of file refuses, and how loading fails.

#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "sdk/tests/golden.h"
#include "tests/e2e/qel_run.h"

namespace qel::test_support {
namespace {

constexpr std::string_view k_no_form =
    "data did not match any variant of untagged enum CommandsHelper";

const std::string k_convert = "- cmd: {id: {to: Base64, data: '00ff'}}\n";
const std::string k_convert_line = "Convert { cmd: Id { to: Base64, data: \"00ff\" } }";
const std::string k_nested = "- {file: other.yaml, dry_run: true, cmd: migration}\n";
const std::string k_nested_line = "Run { file: \"other.yaml\", dry_run: true, cmd: Migration }";
const std::string k_auth = "- {username: alice, password: s3cret, stdout: false}\n";
const std::string k_auth_line =
    "Auth(Auth { username: Some(\"alice\"), password: Some(\"***\"), stdout: false })";

TEST(RunE2e, LoadingFailsBeforeAnythingRuns) {
  QelSandbox sandbox;
  sandbox.write("empty.yaml", "");
  sandbox.write("map.yaml", "file: a\n");
  sandbox.write("syntax.yaml", "- [a\n");
  sandbox.write("latin1.yaml", "- \xe9t\xe9\n");
  sandbox.write("null.yaml", "- ~\n");
  // Rule lists are read alike in every role record: an effect is its name alone.
  sandbox.write("role.yaml",
                "- create: {role: {rule: [{collection: c, permissions: [Read], effect: Deny}]}}\n"
                "- create: {role: {rule: [{collection: c, permissions: [Read], effect: {Deny: "
                "~}}]}}\n");
  // The fifth element is misspelled: the four before it never run.
  sandbox.write("fifth.yaml", k_nested + k_nested + k_nested + k_nested +
                                  "- {file: a, dry_run: true, cmd: migrashun}\n");
  std::filesystem::create_directory(sandbox.work() / "dir");
  const std::string invalid = "error: invalid command file ";
  const QelCase cases[] = {
      {"no such file", {"run", "nope.yaml", "batch"}, 1, "", {"error: file not found: nope.yaml"}},
      {"a directory opens, then fails to read",
       {"run", "dir", "migration"},
       1,
       "",
       {invalid + "dir: Is a directory (os error 21)"}},
      {"an empty file",
       {"run", "empty.yaml", "batch"},
       1,
       "",
       {invalid + "empty.yaml: EOF while parsing a value"}},
      {"not a list",
       {"run", "map.yaml", "batch", "--dry-run"},
       1,
       "",
       {invalid + "map.yaml: invalid type: map, expected a sequence"}},
      {"not UTF-8", {"run", "latin1.yaml", "batch"}, 1, "", {}},
      {"a null element",
       {"run", "null.yaml", "migration"},
       1,
       "",
       {invalid + "null.yaml: " + std::string(k_no_form)}},
      {"an effect written as a one-entry mapping in a created role",
       {"run", "role.yaml", "migration", "--dry-run"},
       1,
       "",
       {invalid + "role.yaml: " + std::string(k_no_form)}},
      {"the fifth element matches no form",
       {"run", "fifth.yaml", "--dry-run", "batch"},
       1,
       "",
       {invalid + "fifth.yaml: " + std::string(k_no_form)}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const ChildResult result = sandbox.run(c.args);
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(result.out, c.out);
    const auto lines = result.err_lines();
    ASSERT_EQ(lines.size(), 1u) << result.err;
    if (c.err.empty()) {
      EXPECT_EQ(lines[0].rfind(invalid + "latin1.yaml: ", 0), 0u) << lines[0];
    } else {
      EXPECT_EQ(lines, c.err);
    }
  }
  const ChildResult syntax = sandbox.run({"run", "syntax.yaml", "batch"});
  EXPECT_EQ(syntax.status, 1);
  EXPECT_EQ(syntax.err_lines(),
            std::vector<std::string>{
                invalid +
                "syntax.yaml: did not find expected ',' or ']' at line 2 column 1, while parsing a "
                "flow sequence at line 1 column 3"});
}

// Neither kind of file holds the other's commands, nor a nested run; the refusal names the
// command on one line, with nothing printed before the commands that precede it are done.
TEST(RunE2e, EachKindRefusesTheOthersCommands) {
  QelSandbox sandbox;
  sandbox.write("convert.yaml", k_convert);
  sandbox.write("nested.yaml", k_nested);
  sandbox.write("auth.yaml", k_auth);
  const std::string batch = "error: non Get/Find/Query command in batch ";
  const std::string cud = "error: non CUD command in batch ";
  const QelCase cases[] = {
      {"batch", {"run", "convert.yaml", "batch"}, 1, "", {batch + k_convert_line}},
      {"batch dry run", {"run", "--dry-run", "convert.yaml", "b"}, 1, "", {batch + k_convert_line}},
      {"migration", {"r", "convert.yaml", "m"}, 1, "", {cud + k_convert_line}},
      {"migration dry run",
       {"run", "convert.yaml", "migration", "--dr"},
       1,
       "",
       {cud + k_convert_line}},
      {"runs do not nest in batches",
       {"run", "nested.yaml", "batch"},
       1,
       "",
       {batch + k_nested_line}},
      {"nor in migrations", {"run", "nested.yaml", "migration"}, 1, "", {cud + k_nested_line}},
      {"a sign-in in a batch", {"run", "auth.yaml", "batch"}, 1, "", {batch + k_auth_line}},
      {"a sign-in in a migration dry run",
       {"run", "auth.yaml", "migration", "--dry-run"},
       1,
       "",
       {cud + k_auth_line}},
  };
  expect_runs(sandbox, cases);
}

// A file is read to its end before any command counts: a fault of the text or an element that
// matches no form, however late in the file, comes before the refusal of an earlier command.
TEST(RunE2e, TheWholeFileReadsBeforeAnyRefusal) {
  QelSandbox sandbox;
  const std::string create = "- create: {accountMetadata: {name: a}}\n";
  const std::string misspelled = "- {file: a, dry_run: true, cmd: migrashun}\n";
  sandbox.write("late_form.yaml", create + k_convert + create + misspelled + create);
  sandbox.write("late_syntax.yaml", k_convert + "- [a\n");
  const std::string invalid = "error: invalid command file ";
  const std::string syntax =
      "did not find expected ',' or ']' at line 3 column 1, while parsing a flow sequence at "
      "line 2 column 3";
  const QelCase cases[] = {
      {"migration", {"run", "late_form.yaml", "migration"}, 1, "",
       {invalid + "late_form.yaml: " + std::string(k_no_form)}},
      {"migration dry run", {"run", "late_form.yaml", "migration", "--dry-run"}, 1, "",
       {invalid + "late_form.yaml: " + std::string(k_no_form)}},
      {"batch", {"run", "late_form.yaml", "batch"}, 1, "",
       {invalid + "late_form.yaml: " + std::string(k_no_form)}},
      {"migration, syntax", {"run", "late_syntax.yaml", "migration"}, 1, "",
       {invalid + "late_syntax.yaml: " + syntax}},
      {"batch, syntax", {"run", "late_syntax.yaml", "batch"}, 1, "",
       {invalid + "late_syntax.yaml: " + syntax}},
  };
  expect_runs(sandbox, cases);
}

// A delete's id shows its kind, from the one debug form of a document id: a hex id its bytes as a
// byte string, a UUID its hyphenated text; over lines in a migration's dry run, on one line in a
// batch's refusal.
TEST(RunE2e, DeletesShowTheirIdsKind) {
  QelSandbox sandbox;
  sandbox.write("hex.yaml", "- {cmd: {bank: {id: \"ABCD\"}}}\n");
  sandbox.write("empty.yaml", "- {cmd: {bank: {id: \"\"}}}\n");
  sandbox.write("uuid.yaml", "- {cmd: {bank: {id: \"3F2E1D0CFBEA4D9C8B7A695847362514\"}}}\n");
  const auto deleting = [](const std::string& id) {
    return "\ndeleting: Bank(\n    DeleteStoreItemArgs {\n        id: " + id +
           ",\n    },\n)\n";
  };
  const std::string batch = "error: non Get/Find/Query command in batch ";
  const QelCase cases[] = {
      {"a byte string",
       {"run", "hex.yaml", "migration", "--dry-run"},
       0,
       deleting("Hex(\n            b\"\\xab\\xcd\",\n        )"),
       {}},
      {"the empty id",
       {"run", "empty.yaml", "migration", "--dry-run"},
       0,
       deleting("Hex(\n            b\"\",\n        )"),
       {}},
      {"a UUID",
       {"run", "uuid.yaml", "migration", "--dry-run"},
       0,
       deleting("Uuid(\n            3f2e1d0c-fbea-4d9c-8b7a-695847362514,\n        )"),
       {}},
      {"a byte string on one line",
       {"run", "hex.yaml", "batch", "--dry-run"},
       1,
       "",
       {batch + "Delete { cmd: Bank(DeleteStoreItemArgs { id: Hex(b\"\\xab\\xcd\") }) }"}},
  };
  expect_runs(sandbox, cases);
}

// An empty list does nothing, successfully, and needs neither a ledger nor a signer.
TEST(RunE2e, AnEmptyListDoesNothing) {
  QelSandbox sandbox;
  sandbox.write("empty.yaml", "[]\n");
  const QelCase cases[] = {
      {"batch", {"run", "empty.yaml", "batch"}, 0, "", {}},
      {"migration", {"run", "empty.yaml", "migration"}, 0, "", {}},
      {"dry run", {"run", "empty.yaml", "migration", "--dry-run"}, 0, "", {}},
  };
  expect_runs(sandbox, cases);
}

TEST(RunE2e, Grammar) {
  QelSandbox sandbox;
  const ChildResult bare = sandbox.run({"run"});
  EXPECT_EQ(bare.status, 2);
  EXPECT_EQ(bare.out, "");
  QEL_EXPECT_GOLDEN("help/run.txt", bare.err);
  const ChildResult help = sandbox.run({"run", "--help"});
  EXPECT_EQ(help.status, 0);
  QEL_EXPECT_GOLDEN("help/run.txt", help.out);
  QEL_SKIP_IF_ACCEPTING();
  struct Case {
    std::vector<std::string> args;
    std::string first_line;
  };
  const Case cases[] = {
      {{"run", "a.yaml"}, "error: 'qel run' requires a subcommand but one was not provided"},
      // The word is the subcommand, which has no argument to take the file.
      {{"run", "batch", "a.yaml"}, "error: unexpected argument 'a.yaml' found"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.first_line);
    const ChildResult result = sandbox.run(c.args);
    EXPECT_EQ(result.status, 2);
    ASSERT_FALSE(result.err_lines().empty());
    EXPECT_EQ(result.err_lines().front(), c.first_line);
  }
}

// The dispatcher's debug record names the refused command once, before the error line.
TEST(RunE2e, DebugRecordOfARefusedCommand) {
  QelSandbox sandbox;
  sandbox.write("convert.yaml", k_convert);
  const ChildResult result = sandbox.run({"--verbose", "debug", "run", "convert.yaml", "batch"});
  EXPECT_EQ(result.status, 1);
  const auto lines = result.err_lines();
  ASSERT_EQ(lines.size(), 2u) << result.err;
  EXPECT_TRUE(std::regex_match(
      lines[0], std::regex(R"(\[.*Z debug qel::commands::top_level_cmds\] Command failed: )"
                           R"(non Get/Find/Query command in batch Convert \{ .* \})")))
      << lines[0];
  EXPECT_EQ(lines[1], "error: non Get/Find/Query command in batch " + k_convert_line);
}

}  // namespace
}  // namespace qel::test_support
