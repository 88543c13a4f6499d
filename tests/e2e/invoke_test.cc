// `qel invoke action`: one signed InvokeAction transaction, its payload from the option, a file
// or standard input.

#include <gtest/gtest.h>

#include "tests/e2e/fresh_key_sandbox.h"
#include "tests/e2e/ledger_fixture.h"

namespace qel::test_support {
namespace {

// Account ids as 32 hex digits. id_bytes turns them into the 16 raw bytes that the ledger records
// in a transaction.
const std::string k_from = "01800002000000000300000000000003";
const std::string k_to = "01800002000000000000000000000002";
// The run prints this on stderr before reading a payload from standard input, so every stdin case
// expects it as the first error line.
const std::string k_prompt = "Reading payload from STDIN. Press ENTER to continue..";

// Each pair of hex digits is parsed in base 16 into one byte, e.g. "0180" gives 0x01, 0x80. The
// input needs an even length and hex digits only.
std::string id_bytes(std::string_view hex) {
  std::string bytes;
  for (std::size_t i = 0; i < hex.size(); i += 2) {
    bytes += static_cast<char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16));
  }
  return bytes;
}

// The last transaction the ledger took, as an action.
sdk::transaction::InvokeAction last_action(const TestLedger& ledger) {
  const auto transactions = ledger.transactions();
  // An empty ledger yields a default action, so the field expectations fail instead of the test
  // indexing an empty vector.
  if (transactions.empty()) return {};
  return transactions.back().request().data().invoke_action();
}

TEST(InvokeE2e, PayloadFromTheOptionAndTheTarget) {
  FreshKeySandbox s;
  const ChildResult result = s.sandbox.run(
      s.args({"-c", "0a0b", "invoke", "action", "-n", "ping", "--from", k_from, "--payload",
              "hello"}));
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err_lines(), std::vector<std::string>{"Invoked action ping in txId 1"});
  const auto transactions = s.ledger.transactions();
  ASSERT_EQ(transactions.size(), 1U);
  // The hex of -c reaches the ledger as raw bytes, "0a0b" as two bytes.
  EXPECT_EQ(transactions[0].request().context_id(), "\x0a\x0b");
  const auto action = last_action(s.ledger);
  EXPECT_EQ(action.name(), "ping");
  EXPECT_EQ(action.from_account(), id_bytes(k_from));
  // Without -t, the target is any account.
  EXPECT_TRUE(action.target().has_any_account());
  EXPECT_EQ(action.payload(), "hello");

  // A target account, dashes in the id, and the hidden name of the payload option.
  const ChildResult targeted = s.sandbox.run(
      s.args({"i", "a", "--name", "pong", "--from", "0180-0002-0000-0000-0300-0000-0000-0003",
              "-t", k_to, "--pl", ""}));
  // The same ledger as the first run, so this transaction is txId 2.
  EXPECT_EQ(targeted.status, 0) << targeted.err;
  EXPECT_EQ(targeted.err_lines(), std::vector<std::string>{"Invoked action pong in txId 2"});
  const auto second = last_action(s.ledger);
  EXPECT_EQ(second.target().account_id(), id_bytes(k_to));
  // An empty --pl counts as a given payload: the single error line shows that no stdin prompt was
  // printed.
  EXPECT_EQ(second.payload(), "");
}

TEST(InvokeE2e, PayloadFromAFileOrStandardInput) {
  FreshKeySandbox s;
  // The explicit length of 12 keeps the leading NUL byte, which the char-pointer constructor alone
  // would stop at.
  const std::string binary("\x00\x01\xff payload\n", 12);
  s.sandbox.write("payload.bin", binary);
  const ChildResult from_file = s.sandbox.run(
      s.args({"invoke", "action", "-n", "f", "--from", k_from, "-f", "payload.bin"}));
  EXPECT_EQ(from_file.status, 0) << from_file.err;
  // NUL and 0xff bytes in the file reach the ledger unchanged.
  EXPECT_EQ(last_action(s.ledger).payload(), binary);

  // One line of standard input, its line end kept; the lines after it are not part of it.
  const ChildResult from_stdin = s.sandbox.run(
      s.args({"invoke", "action", "-n", "s", "--from", k_from}), "hello\nsecond line\n");
  EXPECT_EQ(from_stdin.status, 0) << from_stdin.err;
  // txId 2 because the file run before it was the first transaction.
  EXPECT_EQ(from_stdin.err_lines(),
            (std::vector<std::string>{k_prompt, "Invoked action s in txId 2"}));
  EXPECT_EQ(last_action(s.ledger).payload(), "hello\n");

  struct Case {
    std::string name, input, payload;
    bool closed = false;  // no standard input at all (`<&-`): read like an empty one
  };
  // Every case must succeed. The 200000-byte line checks that a line read in several pieces is
  // joined, and the last two cases both give an empty payload.
  const Case cases[] = {
      {"no line end before the end of input", "last words", "last words"},
      {"an empty line", "\nnext\n", "\n"},
      {"a line longer than one read", std::string(200000, 'x') + "\nmore",
       std::string(200000, 'x') + "\n"},
      {"the end of input at once", "", ""},
      {"standard input closed at start", "", "", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A ChildSpec is built instead of calling run, so stdin_closed can be set.
    ChildSpec spec = s.sandbox.spec(s.args({"invoke", "action", "-n", "e", "--from", k_from}));
    spec.stdin_bytes = c.input;
    spec.stdin_closed = c.closed;
    const ChildResult run = run_child(spec);
    EXPECT_EQ(run.status, 0) << run.err;
    // Each case adds one transaction, and last_action reads the newest.
    EXPECT_EQ(last_action(s.ledger).payload(), c.payload);
  }
}

// The payload line from standard input reaches the ledger alike over gRPC and over HTTP.
TEST(InvokeE2e, OneLineOfStandardInputOverBothTransports) {
  // Both transports share one ledger, so last_action sees each run's own transaction in turn.
  LedgerSandbox s;
  for (const Transport transport : {Transport::grpc, Transport::http}) {
    SCOPED_TRACE(transport == Transport::grpc ? "grpc" : "http");
    const ChildResult result = s.sandbox.run(
        s.over(transport, {"invoke", "action", "-n", "s", "--from", k_from}), "hello\nsecond\n");
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(last_action(s.ledger).payload(), "hello\n");
  }
}

TEST(InvokeE2e, Refusals) {
  FreshKeySandbox s;
  s.sandbox.write("p.bin", "x");
  const QelCase cases[] = {
      {"missing file, before any server is needed",
       {"invoke", "action", "-n", "x", "--from", k_from, "-f", "missing.bin"}, 1, "",
       {"error: Could not read payload file"}},
      {"a directory as the file", {"invoke", "action", "-n", "x", "--from", k_from, "-f", "."}, 1,
       "", {"error: Is a directory (os error 21)"}},
  };
  expect_runs(s.sandbox, cases);

  // A line longer than the limit is refused before anything is sent.
  const ChildResult too_long = s.sandbox.run(
      s.args({"invoke", "action", "-n", "x", "--from", k_from}), std::string((16 << 20) + 1, 'x'));
  EXPECT_EQ(too_long.status, 1);
  EXPECT_EQ(too_long.err_lines(),
            (std::vector<std::string>{
                k_prompt,
                "error: Could not read from STDIN: standard input is larger than the limit of "
                "16777216 bytes"}));

  // A 0xff byte is never valid UTF-8, so the line is refused with no cause after the message.
  const ChildResult not_text = s.sandbox.run(
      s.args({"invoke", "action", "-n", "x", "--from", k_from}), std::string("a\xff\n"));
  EXPECT_EQ(not_text.status, 1);
  EXPECT_EQ(not_text.err_lines(),
            (std::vector<std::string>{k_prompt, "error: Could not read from STDIN"}));

  const ChildResult both = s.sandbox.run(s.args(
      {"invoke", "action", "-n", "x", "--from", k_from, "--payload", "p", "-f", "p.bin"}));
  // Status 2, not 1: giving both payload sources is refused at parsing.
  EXPECT_EQ(both.status, 2);
  // This covers every run in the test, so none of the refusals above sent a transaction.
  EXPECT_TRUE(s.ledger.transactions().empty());
}

}  // namespace
}  // namespace qel::test_support
