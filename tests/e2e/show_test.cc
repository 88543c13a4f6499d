// `qel show`: questions about account ids and contract files, answered without a ledger.

#include <gtest/gtest.h>

#include <filesystem>

#include "protos/src/codec.h"
#include "sdk/metadata.pb.h"
#include "sdk/tests/golden.h"
#include "sdk/transaction/transaction.pb.h"
#include "tests/e2e/qel_run.h"

namespace qel::test_support {
namespace {

// Root 1; one level of index 2 below it; leaf 5 below that; a second level of index 3; leaf 7
// right below the root.
constexpr const char* k_root = "01000000-0000-0000-0000-000000000000";
// Tests in AccountQuestions report depth 2 for this id, depth 3 for k_leaf, depth 4 for k_level2
// and depth 1 for k_root_leaf, each id naming the one above it as its parent.
constexpr const char* k_level = "01800002-0000-0000-0000-000000000002";
constexpr const char* k_leaf = "01800002-0000-0000-0500-000000000003";
constexpr const char* k_level2 = "01800002-8000-0300-0000-000000000004";
constexpr const char* k_root_leaf = "01000000-0007-0000-0000-000000000001";

// Builds a case that expects exit 0, exactly `out` on standard output and no lines on standard
// error. The "show account" prefix is added here, so each question passes only the id and what is
// asked about it.
QelCase answer(std::string name, std::vector<std::string> question, std::string out) {
  question.insert(question.begin(), {"show", "account"});
  return {std::move(name), std::move(question), 0, std::move(out), {}};
}

// Builds a case that expects exit 1, nothing on standard output and exactly one standard error
// line, which must equal `line`.
QelCase refusal(std::string name, std::vector<std::string> question, std::string line) {
  question.insert(question.begin(), {"show", "account"});
  return {std::move(name), std::move(question), 1, "", {std::move(line)}};
}

// The two bare commands, "show" and "show account" with no id, are listed with the extra values 2
// and true. The entries that ask for help with --help or -h leave those fields at their HelpCase
// defaults.
TEST(ShowE2e, HelpPages) {
  QelSandbox sandbox;
  const HelpCase cases[] = {
      {{"show"}, "help/show.txt", 2, true},
      {{"show", "account", "--help"}, "help/show_account.txt"},
      {{"show", "account"}, "help/show_account.txt", 2, true},
      {{"show", "account", "01", "is-descendant-of", "-h"}, "help/show_account_is_descendant_of.txt"},
      {{"show", "contract", "-h"}, "help/show_contract.txt"},
  };
  expect_help_pages(sandbox, cases);
}

TEST(ShowE2e, AccountQuestions) {
  QelSandbox sandbox;
  // The first case is written out in full because it exits 0 yet still prints one line on standard
  // error, which answer() cannot express. Every later case goes through answer() or refusal(),
  // apart from the last two, which change the command words themselves.
  const QelCase cases[] = {
      {"root has no parent", {"show", "account", k_root, "parent-id"}, 0, "", {"account is root"}},
      answer("root is issuance", {k_root, "is-issuance"}, "true\n"),
      answer("root is no leaf", {k_root, "is-leaf"}, "false\n"),
      answer("root depth", {k_root, "depth"}, "0\n"),
      answer("level's parent", {k_level, "parent-id"}, std::string(k_root) + "\n"),
      answer("level depth", {k_level, "depth"}, "2\n"),
      answer("level is issuance", {k_level, "is-issuance"}, "true\n"),
      answer("leaf's parent", {k_leaf, "parent-id"}, std::string(k_level) + "\n"),
      answer("leaf depth", {k_leaf, "depth"}, "3\n"),
      answer("leaf is leaf", {k_leaf, "is-leaf"}, "true\n"),
      answer("leaf is no issuance", {k_leaf, "is-issuance"}, "false\n"),
      answer("second level's parent", {k_level2, "parent-id"}, std::string(k_level) + "\n"),
      answer("second level depth", {k_level2, "depth"}, "4\n"),
      answer("leaf below the root", {k_root_leaf, "parent-id"}, std::string(k_root) + "\n"),
      answer("leaf below the root depth", {k_root_leaf, "depth"}, "1\n"),
      answer("typed as plain hex", {"01800002000000000500000000000003", "parent-id"},
             std::string(k_level) + "\n"),
      answer("upper-case hex", {"01800002000000000500000000000003", "depth"}, "3\n"),
      answer("34 digits: the last two ignored", {"01800002000000000500000000000003ff", "depth"},
             "3\n"),
      // Descendants.
      answer("leaf below its level", {k_leaf, "is-descendant-of", k_level}, "true\n"),
      answer("leaf below the root", {k_leaf, "is-descendant-of", k_root}, "true\n"),
      answer("nothing is its own descendant", {k_leaf, "is-descendant-of", k_leaf}, "false\n"),
      answer("but equal counts", {k_leaf, "is-eq-or-descendant-of", k_leaf}, "true\n"),
      answer("no descendant of a leaf", {k_level, "is-descendant-of", k_leaf}, "false\n"),
      answer("nor equal", {k_level, "is-eq-or-descendant-of", k_leaf}, "false\n"),
      answer("other root", {"02800002-0000-0000-0500-000000000003", "is-descendant-of", k_root},
             "false\n"),
      // Refusals: nothing on standard output; the id is checked before the parent.
      refusal("level marker clear", {"01000002-0000-0000-0000-000000000002", "depth"},
              "error: raw account ID value has invalid special bit values"),
      refusal("bit in the zero area", {"01000000-0000-0000-0000-000000010000", "is-leaf"},
              "error: raw account ID value has invalid special bit values"),
      refusal("depth byte 8", {"01000000-0000-0000-0000-000000000008", "depth"},
              "error: maximum account ID depth exceeded"),
      refusal("neither uuid nor hex", {"xyz", "depth"}, "error: id must be a uuid or hex"),
      refusal("odd number of digits", {"012", "depth"}, "error: id must be a uuid or hex"),
      refusal("fewer than 16 bytes", {"0100", "depth"}, "error: account id requires 16 bytes"),
      refusal("empty id", {"", "parent-id"}, "error: account id requires 16 bytes"),
      refusal("bad id before bad parent", {"xyz", "is-descendant-of", "0100"},
              "error: id must be a uuid or hex"),
      refusal("bad parent", {k_leaf, "is-eq-or-descendant-of", "zz"},
              "error: id must be a uuid or hex"),
      // The show command's own format plays no part in the answers.
      {"format before the subcommand", {"s", "-f", "csv", "a", k_leaf, "depth"}, 0, "3\n", {}},
      {"display alias", {"display", "account", k_leaf, "is-leaf"}, 0, "true\n", {}},
  };
  // Runs each case in the same sandbox and compares exit status, standard output and standard
  // error lines with the expected values.
  expect_runs(sandbox, cases);
}

namespace tx = sdk::transaction;

// Two transfers of two and one steps, one signed endorsement and one without a signature.
sdk::metadata::Contract sample_contract() {
  tx::CreateLedgerTransfers transfers;
  transfers.set_valid_until(1'700'000'000'123'456);
  // Transfer 0 goes to ledger-a with nonce 10, and transfer 1 goes to ledger-b with nonce 11.
  for (int t = 0; t < 2; ++t) {
    auto* transfer = transfers.add_transfers();
    transfer->set_ledger_id(t == 0 ? "ledger-a" : "ledger-b");
    transfer->set_nonce(10 + t);
    // The bound 2 - t gives ledger-a two steps, with amounts 100 and 200 to ids 0xa0 and 0xa1.
    // Ledger-b gets one step of 100 to id 0xa0. Every step comes from the same two-byte account
    // id.
    for (int s = 0; s < 2 - t; ++s) {
      auto* step = transfer->mutable_transfer()->add_transfer_steps();
      step->set_from_account_id(std::string("\x01\x02", 2));
      step->set_to_account_id(std::string(1, static_cast<char>(0xa0 + s)));
      step->set_amount(100 * (s + 1));
    }
  }
  sdk::metadata::Contract contract;
  // The transfers are stored as encoded bytes in the transactions field rather than as a nested
  // message, so showing a contract means decoding that field a second time.
  contract.set_transactions(protos::encode(transfers));
  auto* endorsed = contract.add_endorsements();
  endorsed->set_ledger_id("ledger-a");
  endorsed->mutable_signature()->set_public_key(std::string("\x01\x02\x03", 3));
  endorsed->mutable_signature()->set_signature(std::string("\xff\x00", 2));
  endorsed->mutable_signature()->set_algorithm(tx::Signature::ED25519);
  // The second endorsement carries only a ledger id, so the output must also cover an endorsement
  // without a signature.
  contract.add_endorsements()->set_ledger_id("ledger-b");
  return contract;
}

TEST(ShowE2e, ContractsInEveryFormat) {
  QelSandbox sandbox;
  sandbox.write("contract.bin", protos::encode(sample_contract()));
  // An empty file is still a valid encoding of a Contract with no fields set, so it gets its own
  // golden file instead of an error.
  sandbox.write("empty.bin", "");
  for (const auto& format : k_golden_formats) {
    // The ron format is requested with the flag "raw", while every other format passes its
    // extension as the -f value.
    const std::string flag(format.extension == "ron" ? "raw" : format.extension);
    for (const std::string name : {"contract", "empty"}) {
      const std::string golden = "show/" + name + "." + std::string(format.extension);
      SCOPED_TRACE(golden);
      const ChildResult result = sandbox.run({"show", "-f", flag, "contract", name + ".bin"});
      // Csv is refused for both files, including the empty one, so the check runs before any
      // output is written and no golden file is compared.
      if (format.format == Format::Csv) {
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err_lines(),
                  std::vector<std::string>{"error: csv not supported on contracts"});
        continue;
      }
      EXPECT_EQ(result.status, 0);
      EXPECT_EQ(result.err, "");
      QEL_EXPECT_GOLDEN(golden, result.out);
    }
  }
  QEL_SKIP_IF_ACCEPTING();
}

TEST(ShowE2e, ContractFailures) {
  QelSandbox sandbox;
  // This one byte opens the transactions field but is followed by no length or content. Decoding
  // it must stop with a buffer underflow named after that field.
  sandbox.write("truncated.bin", "\x0a");
  // A directory makes the path exist but fail the regular-file check.
  std::filesystem::create_directory(sandbox.work() / "folder");
  tx::CreateLedgerTransfers far;
  // Decoding succeeds for this valid_until, but the value cannot be turned into a timestamp, so
  // showing the contract fails with "expected valid timestamp".
  far.set_valid_until(8'210'266'876'800'000'000);
  sdk::metadata::Contract undated;
  undated.set_transactions(protos::encode(far));
  sandbox.write("undated.bin", protos::encode(undated));
  sdk::metadata::Contract unknown_algorithm = sample_contract();
  // The value 7 is cast into the enum so that the encoder writes a number with no name. Json
  // output must report that number instead of printing the contract.
  unknown_algorithm.mutable_endorsements(0)->mutable_signature()->set_algorithm(
      static_cast<tx::Signature::Algorithm>(7));
  sandbox.write("algorithm.bin", protos::encode(unknown_algorithm));
  // The directory error prints the canonical work path, while the missing-file errors below print
  // sandbox.work() unresolved. The two messages are therefore built from different strings.
  const std::string work = std::filesystem::canonical(sandbox.work()).string();
  const QelCase cases[] = {
      {"missing file", {"show", "contract", "none.bin"}, 1, "",
       {"error: File not found: " + sandbox.work().string() + "/none.bin"}},
      {"missing file, csv", {"show", "-f", "csv", "c", "none.bin"}, 1, "",
       {"error: File not found: " + sandbox.work().string() + "/none.bin"}},
      {"a directory", {"show", "contract", "folder"}, 1, "",
       {"error: Not a regular file: " + work + "/folder"}},
      {"length without bytes", {"show", "contract", "truncated.bin"}, 1, "",
       {"error: failed to decode Protobuf message: Contract.transactions: buffer underflow"}},
      {"expiry past the calendar", {"show", "contract", "undated.bin"}, 1, "",
       {"error: expected valid timestamp"}},
      {"unknown signature algorithm", {"show", "-f", "json", "contract", "algorithm.bin"}, 1, "",
       {"error: unknown signature algorithm 7"}},
      {"format after the subcommand", {"show", "contract", "x", "-f", "json"}, 2, "",
       {"error: unexpected argument '-f' found", "", "Usage: qel show contract [OPTIONS] <PATH>",
        "", "For more information, try '--help'."}},
  };
  // The last case shows that -f is accepted only before the subcommand: after "contract" it is a
  // usage error with exit 2.
  expect_runs(sandbox, cases);
}

}  // namespace
}  // namespace qel::test_support
