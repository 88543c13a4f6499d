// `qel find balances`: account ids piped in as CSV, JSON, YAML or RON, balances out in the same
// format, and every refusal with its place.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>

#include "tests/e2e/find_fixture.h"

namespace qel::test_support {
namespace {

using Lines = std::vector<std::string>;

// One run of `qel`: the arguments after the ledger options, the standard input, the expected exit
// status, standard output and standard error lines. The in, out and err texts all pass through
// ids() before use, so they may name the seeded accounts by placeholder.
struct BalanceCase {
  std::string name;
  std::vector<std::string> args;
  std::string in;
  int status;
  std::string out;
  Lines err;
};

// Adds placeholder substitution on top of FindFixture, so expected texts can name accounts whose
// ids are only known once the ledger is seeded.
class FindBalances : public FindFixture {
 protected:
  // Replaces @1, @2 and @root by the ids in hex (@U1: the first in upper case).
  std::string ids(std::string text) const {
    // The upper-case form comes from the same hex_id output. This lets a case feed @U1 and expect
    // @1 back, showing that ids are printed in lower case.
    std::string upper = hex_id(leaf1);
    std::transform(upper.begin(), upper.end(), upper.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    const std::pair<std::string, std::string> names[] = {
        {"@U1", upper}, {"@1", hex_id(leaf1)}, {"@2", hex_id(leaf2)}, {"@root", hex_id(root)}};
    for (const auto& [name, id] : names) {
      // Each search restarts from the start of the text. The loop still ends, because the hex ids
      // hold no '@' and so a replacement never creates a new match. For example, "@1,@1" takes two
      // passes.
      for (std::size_t at = text.find(name); at != std::string::npos; at = text.find(name)) {
        text.replace(at, name.size(), id);
      }
    }
    return text;
  }

  // Checks each case separately: status, stdout, and stderr split into lines. SCOPED_TRACE tags
  // every failed expectation with the case name, which is the only way to tell which entry of the
  // list failed.
  void expect(const std::vector<BalanceCase>& cases) const {
    for (const auto& c : cases) {
      SCOPED_TRACE(c.name);
      // run() prepends the ledger options through at_ledger, so each case's args start at the
      // subcommand.
      const ChildResult result = run(c.args, ids(c.in));
      EXPECT_EQ(result.status, c.status);
      EXPECT_EQ(result.out, ids(c.out));
      Lines err;
      // Expected stderr is substituted line by line to match the split done by err_lines().
      for (const auto& line : c.err) err.push_back(ids(line));
      EXPECT_EQ(result.err_lines(), err);
    }
  }
};

// An id that passes every check but names no account of the ledger.
constexpr std::string_view k_unknown = "01800001000000000000000000000002";

// CSV rows are printed as they are read, so a failure leaves the rows before it on stdout and
// exits 1; for example, with a 31-digit second id, @1's row is still out. A failure on the first
// row prints not even the header. The subcommand is also accepted as "bal" and "ab". The 1400 for
// @1 is the 1500 seeded minus the fixture's transfers of 60 and 40.
TEST_F(FindBalances, CsvStreamsRowByRow) {
  // The ledger's refusal of k_unknown, which two cases share.
  const std::string gone = "error: account not found";
  expect({
      {"upper-case ids print in lower case", {"find", "balances"}, "id\n@U1\n@2\n", 0,
       "id,balance\n@1,1400\n@2,100\n", {}},
      {"empty input", {"find", "bal"}, "", 0, "", {}},
      {"header alone", {"find", "ab"}, "id\n", 0, "", {}},
      {"other columns anywhere, blank lines, CRLF, no last line end", {"find", "balances"},
       "name,id,x\r\n\r\nbob,@1,\"a,b\"\r\nann,@2,", 0, "id,balance\n@1,1400\n@2,100\n", {}},
      {"an id of 31 digits", {"find", "balances", "-f", "csv"}, "id\n@1\n0123456789abcdef0123456789abcde\n",
       1, "id,balance\n@1,1400\n",
       {"error: CSV deserialize error: record 2 (line: 3, byte: 36): Odd number of digits"}},
      {"a blank before the id", {"find", "balances"}, "id\n @1\n", 1, "",
       {"error: CSV deserialize error: record 1 (line: 2, byte: 3): Odd number of digits"}},
      {"an id with dashes", {"find", "balances"}, "id\n0100-0000-0000000000000000000000000001\n",
       1, "", {"error: CSV deserialize error: record 1 (line: 2, byte: 3): Invalid string length"}},
      {"a bad layout", {"find", "balances"}, "id\n010000000000000000000000000000ff\n", 1, "",
       {"error: CSV deserialize error: record 1 (line: 2, byte: 3): maximum account ID depth "
        "exceeded"}},
      {"more fields than the header", {"find", "balances"}, "id\n@1\n@2,x\n", 1,
       "id,balance\n@1,1400\n",
       {"error: CSV error: record 2 (line: 3, byte: 36): found record with 2 fields, but the "
        "previous record has 1 fields"}},
      {"no id column", {"find", "balances"}, "name\nbob\n", 1, "",
       {"error: CSV deserialize error: record 1 (line: 2, byte: 5): missing field `id`"}},
      {"two id columns", {"find", "balances"}, "id,id\n@1,@2\n", 1, "",
       {"error: CSV deserialize error: record 1 (line: 2, byte: 6): duplicate field `id`"}},
      {"not UTF-8", {"find", "balances"}, "id,note\n@1,ok\n@2,\xC3\x28\n", 1,
       "id,balance\n@1,1400\n",
       {"error: CSV parse error: record 2 (line 3, field: 1, byte: 44): invalid utf-8: invalid "
        "UTF-8 in field 1 near byte index 0"}},
      {"the ledger lacks the third", {"find", "balances"},
       "id\n@1\n@2\n" + std::string(k_unknown) + "\n@1\n", 1, "id,balance\n@1,1400\n@2,100\n",
       {gone}},
      {"the first fails: not even the header", {"find", "balances"},
       "id\n" + std::string(k_unknown) + "\n", 1, "", {gone}},
      {"ids twice are fetched twice", {"find", "balances"}, "id\n@2\n@2\n", 0,
       "id,balance\n@2,100\n@2,100\n", {}},
  });
}

// Over --http the balances come from the ledger's HTTP face, and a missing account still ends
// the run after the rows before it, with the HTTP status in place of the ledger's refusal.
TEST_F(FindBalances, OverHttp) {
  // Set before expect so that at_ledger switches every run to --http and the HTTP authority.
  over_http = true;
  // The URL contains the ledger's HTTP address, which is only known at run time, so the expected
  // line is built here.
  const std::string missing = "error: HTTP status client error (404 Not Found) for url (" +
                              ledger.http_address() + "ledger/api/v1/indexed-account)";
  expect({
      {"every balance", {"find", "balances"}, "id\n@1\n@2\n", 0,
       "id,balance\n@1,1400\n@2,100\n", {}},
      {"the ledger lacks the third", {"find", "balances"},
       "id\n@1\n@2\n" + std::string(k_unknown) + "\n", 1, "id,balance\n@1,1400\n@2,100\n",
       {missing}},
  });
}

// Balances that cannot be written are a failure, never a silent loss: the row that meets the
// closed pipe ends the run.
TEST_F(FindBalances, OutputThatCannotBeWrittenFails) {
  // Checks a row-by-row format (csv) and a whole-input format (json) alike.
  for (const char* format : {"csv", "json"}) {
    SCOPED_TRACE(format);
    // These runs bypass expect(), so ids() is applied to the input by hand.
    const std::string in =
        ids(std::string(format) == "csv" ? "id\n@1\n" : "[{\"id\": \"@1\"}]");
    // The run goes straight to the sandbox so the stdout mode can be set to ReaderGone; at_ledger
    // still adds the connection options that run() would add.
    const ChildResult gone = sandbox.run(at_ledger({"find", "balances", "-f", format}), in,
                                         ChildStdout::ReaderGone);
    EXPECT_EQ(gone.status, 1);
    // A single stderr line and status 1 is the whole failure report; the output produced before
    // the closed pipe is not checked.
    EXPECT_EQ(gone.err_lines(), Lines{"error: Broken pipe (os error 32)"});
  }
}

// CSV output is live: each row is out before the next input row is read, so the first balance
// arrives while standard input is still open (a run that held it back would wait for input
// that never comes).
TEST_F(FindBalances, CsvRowsAreOutWhileTheInputStillArrives) {
  // The spec is built by hand because the input has to stay open, which the run() helper cannot
  // arrange.
  ChildSpec spec = sandbox.spec(at_ledger({"find", "balances"}));
  spec.stdin_bytes = ids("id\n@1\n");
  // Input stays open until stdout shows this text. A tool that waited for end of input would never
  // print it, and the run would time out, which the next check catches.
  spec.stdin_open_until_out = ids("id,balance\n@1,1400\n");
  const ChildResult result = run_child(spec);
  EXPECT_FALSE(result.timed_out);
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.out, ids("id,balance\n@1,1400\n"));
}

// Standard input closed at start (`<&-`) reads as an empty input.
TEST_F(FindBalances, StandardInputClosedAtStart) {
  // With standard input closed, CSV reads nothing and exits 0 with no output. JSON needs a value,
  // so it fails with the parser's end-of-input error.
  const BalanceCase cases[] = {
      {"csv", {"find", "balances"}, "", 0, "", {}},
      {"json", {"find", "balances", "-f", "json"}, "", 1, "",
       {"error: syntax error while parsing value - unexpected end of input; expected '[', '{', "
        "or a literal at line 1 column 1"}},
  };
  for (const BalanceCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The options still come from at_ledger; stdin_closed takes the place of any input bytes.
    ChildSpec spec = sandbox.spec(at_ledger(c.args));
    spec.stdin_closed = true;
    const ChildResult result = run_child(spec);
    EXPECT_EQ(result.status, c.status);
    // Compared without ids(), since neither the expected output nor the errors hold placeholders.
    EXPECT_EQ(result.out, c.out);
    EXPECT_EQ(result.err_lines(), c.err);
  }
}

// JSON, YAML and RON ("raw" selects RON) are parsed whole before any account is looked up, so a
// bad third id fails with no row printed, unlike CSV. A record may be an object with extra fields
// or a one-element array. Once parsing succeeds, the lookups run in order and stop at the first
// missing account, after the records before it are printed.
TEST_F(FindBalances, JsonYamlAndRonAreReadWhole) {
  expect({
      {"json objects and an array record", {"find", "balances", "-f", "json"},
       "[{\"id\": \"@U1\", \"more\": [1, {}]}, [\"@2\"]]\n", 0,
       "{\n  \"id\": \"@1\",\n  \"balance\": 1400\n}\n{\n  \"id\": \"@2\",\n  \"balance\": 100\n}\n",
       {}},
      {"yaml", {"find", "balances", "-f", "yaml"}, "- id: '@1'\n- {id: '@2', other: [x]}\n", 0,
       "id: '@1'\nbalance: 1400\n\nid: '@2'\nbalance: 100\n\n", {}},
      {"ron with and without the record name", {"find", "balances", "-f", "raw"},
       "[ // ids\n (id: \"@1\"), Account(x: Some((1, \"a\")), id: \"@2\"),\n]", 0,
       "(\n    id: \"@1\",\n    balance: 1400,\n)\n(\n    id: \"@2\",\n    balance: 100,\n)\n", {}},
      {"empty lists print nothing", {"find", "balances", "-f", "json"}, "[]", 0, "", {}},
      {"an empty input is no list", {"find", "balances", "-f", "json"}, "", 1, "",
       {"error: syntax error while parsing value - unexpected end of input; expected '[', '{', or a "
        "literal at line 1 column 1"}},
      {"a map for the list", {"find", "balances", "-f", "json"}, "{\"id\": \"@1\"}", 1, "",
       {"error: invalid type: map, expected a sequence at line 1 column 1"}},
      {"a list left open at a line end", {"find", "balances", "-f", "json"}, "[\n", 1, "",
       {"error: syntax error while parsing value - unexpected end of input; expected '[', '{', or a "
        "literal at line 2 column 1"}},
      {"an empty array record", {"find", "balances", "-f", "json"}, "[[]]", 1, "",
       {"error: invalid length 0, expected struct Account with 1 element at line 1 column 3"}},
      {"a numeric id", {"find", "balances", "-f", "json"}, "[{\"id\": 5}]", 1, "",
       {"error: invalid type: integer `5`, expected Hex-encoded byte buffer at line 1 column 9"}},
      {"a bad third id: nothing is asked", {"find", "balances", "-f", "json"},
       "[{\"id\": \"@1\"}, {\"id\": \"@2\"}, {\"id\": \"@2x\"}]", 1, "",
       {"error: Odd number of digits at line 1 column 131"}},
      {"a yaml id read as a number", {"find", "balances", "-f", "yaml"},
       "- id: 12345678901234567890123456789012\n", 1, "",
       {"error: invalid type: integer `12345678901234567890123456789012`, expected Hex-encoded "
        "byte buffer at line 1 column 7"}},
      {"ron: another record name", {"find", "balances", "-f", "raw"}, "[Acct(id: \"@1\")]", 1, "",
       {"error: 1:6: expected struct `Account` but found `Acct`"}},
      {"the ledger lacks the second", {"find", "balances", "-f", "yaml"},
       "- id: '@1'\n- id: '" + std::string(k_unknown) + "'\n", 1, "id: '@1'\nbalance: 1400\n\n",
       {"error: account not found"}},
  });
  // The bad third id above stopped the run before any account was asked for.
}

}  // namespace
}  // namespace qel::test_support
