// `qel find` against the test ledger: each search with its filters and formats, what it sent,
// the option-group refusals, and the document searches.

#include <gtest/gtest.h>

#include "protos/src/service_methods.h"
#include "sdk/tests/golden.h"
#include "tests/e2e/find_fixture.h"

namespace qel::test_support {
namespace {

using Lines = std::vector<std::string>;
using State = sdk::transaction::FinalizedTransfer;

// Each search's output, byte for byte, with nothing on standard error.
TEST_F(FindFixture, SearchesPrintTheListInTheChosenFormat) {
  // One base64 owner serves the account and account-set owner searches and the role-binding
  // subject search, so those three goldens all answer for the same key.
  const std::string owner64 = "ERERERERERERERERERERERERERERERERERERERERERE=";
  // Each case pairs a full argument list with the golden file its standard output must equal; the
  // golden's extension follows the -f value, and cases without -f use the .ron golden.
  struct Case {
    std::vector<std::string> args;
    std::string golden;
  };
  // The table mixes full command names with short forms (f la, a, as, rb, t, txns) and format
  // names in either case (CSV, json), and puts -c before `find` in some cases, so each spelling is
  // checked to reach the same search and print.
  const Case cases[] = {
      {{"find", "accounts", "-n", "alpha"}, "find/accounts_by_name.ron"},
      {{"f", "la", "-o", owner64, "-f", "json"}, "find/accounts_by_owner.json"},
      {{"find", "accounts", "-i", "bank-7", "-f", "CSV"}, "find/accounts_by_issuer.csv"},
      {{"find", "account-metadata", "--public-name", "Public beta", "-f", "yaml"},
       "find/metadata_by_public_name.yaml"},
      {{"find", "a", "--dti", "DTI-alpha", "-f", "json"}, "find/metadata_by_dti.json"},
      {{"find", "account-sets", "-o", owner64}, "find/sets_by_owner.ron"},
      {{"find", "banks", "-f", "json"}, "find/banks.json"},
      {{"find", "roles", "-l", "team=ops", "-f", "yaml"}, "find/roles_by_labels.yaml"},
      {{"find", "rb", "--subject", owner64, "-f", "json"}, "find/role_bindings_by_subject.json"},
      {{"find", "transfers", "-a", "@leaf1", "-f", "json"}, "find/transfers_of_account.json"},
      {{"find", "t", "-c", "0A1b", "--enhanced", "-f", "yaml"}, "find/transfers_enhanced.yaml"},
      {{"-c", "0a1b", "find", "transactions", "-f", "json"}, "find/transactions_of_context.json"},
      {{"find", "txns", "-a", "@leaf2", "-l", "1"}, "find/transactions_grouped.ron"},
      {{"-c", "0a1b", "find", "actions", "-n", "ping", "-f", "json"}, "find/actions.json"},
  };
  // The same lists over gRPC and over --http.
  for (const bool http : {false, true}) {
    // Fixture state that run() reads, set before each pass so that every case in that pass goes
    // over that transport; both passes compare against the same goldens.
    over_http = http;
    // The golden names are the same in both passes, so the trace is what tells a gRPC failure from
    // an --http one.
    SCOPED_TRACE(http ? "over --http" : "over gRPC");
    for (const auto& c : cases) {
      SCOPED_TRACE(c.golden);
      // A copy, because the placeholders are replaced in place and the case table is const.
      std::vector<std::string> args = c.args;
      // @leaf1 and @leaf2 stand for accounts the fixture creates, whose ids are only known at run
      // time; each is turned into its hex id before the run.
      for (auto& arg : args) {
        if (arg == "@leaf1") arg = hex_id(leaf1);
        if (arg == "@leaf2") arg = hex_id(leaf2);
      }
      // Status and standard error are checked apart from the golden, so a warning on standard
      // error fails the case even when the list matches; on a bad status the error text is
      // printed.
      const ChildResult result = run(args);
      EXPECT_EQ(result.status, 0) << result.err;
      EXPECT_EQ(result.err, "");
      QEL_EXPECT_GOLDEN(c.golden, result.out);
    }
  }
}

// A print that fails writes nothing: a role's rules and a bank's accounts are lists, which a
// CSV header cannot hold, so the run ends with the writer's error before any byte of the header
// row reaches standard output, over either transport.
TEST_F(FindFixture, APrintThatFailsWritesNothing) {
  // Both transports must refuse alike, since the failure comes from the writer and not from the
  // ledger.
  for (const bool http : {false, true}) {
    over_http = http;
    SCOPED_TRACE(http ? "over --http" : "over gRPC");
    // Each case gives a name, the arguments, the expected status, the expected standard output and
    // the expected error lines; the empty expected output is what shows that no header byte was
    // written.
    expect_at_ledger({
        {"roles as CSV", {"find", "roles", "-l", "team=ops", "-f", "csv"}, 1, "",
         {"error: CSV write error: cannot serialize sequence container inside struct when "
          "writing headers from structs"}},
        {"banks as CSV", {"find", "banks", "-f", "csv"}, 1, "",
         {"error: CSV write error: cannot serialize sequence container inside struct when "
          "writing headers from structs"}},
    });
  }
}

// Status 2 refusals come from the argument parser and carry its usage lines; status 1 refusals
// come from checks the command makes after parsing. The loop at the end confirms that none of
// these runs reached a query.
TEST_F(FindFixture, RefusalsBeforeAnyRequest) {
  // Decoding differs by search: a bad account owner is refused at parse time (status 2), while a
  // bad account-set owner is only refused when the search runs (status 1). Likewise a missing
  // filter is status 1, but two filters are a status 2 parse conflict.
  expect_at_ledger({
      {"accounts without a filter", {"find", "accounts"}, 1, "", {"error: missing filter"}},
      {"two filters", {"find", "accounts", "-n", "a", "-i", "b"}, 2, "",
       {"error: the argument '--name <NAME>' cannot be used with '--issuer-bank-id "
        "<ISSUER_BANK_ID>'",
        "", "Usage: qel find accounts [OPTIONS]", "", "For more information, try '--help'."}},
      {"an owner that is not base64", {"find", "accounts", "-o", "!"}, 2, "",
       {"error: invalid value '!' for '--owner <OWNER>': Invalid byte 33, offset 0.", "",
        "Usage: qel find accounts [OPTIONS]", "", "For more information, try '--help'."}},
      {"-i is not an option of account-metadata", {"find", "account-metadata", "-i", "x"}, 2, "",
       {"error: unexpected argument '-i' found", "", "Usage: qel find account-metadata [OPTIONS]",
        "", "For more information, try '--help'."}},
      {"a set owner is decoded when the search runs", {"find", "account-sets", "-o", "!"}, 1, "",
       {"error: Invalid byte 33, offset 0."}},
      {"sets without a filter", {"find", "as"}, 1, "", {"error: missing filter"}},
      {"transfers without a selector", {"find", "transfers"}, 2, "",
       {"error: the following required arguments were not provided:",
        "  <--account <ACCOUNT>|--context-id <CONTEXT_ID>>", "", "Usage: qel find transfers [OPTIONS]",
        "", "For more information, try '--help'."}},
      {"a context id of odd length", {"find", "transfers", "-c", "abc"}, 1, "",
       {"error: Odd number of digits"}},
      {"a status in capitals", {"find", "transfers", "-c", "0a", "--status", "Pending"}, 2, "",
       {"error: invalid value 'Pending' for '--status <STATUS>'",
        "  [possible values: accepted, pending, expired, rejected]", "",
        "Usage: qel find transfers [OPTIONS]", "", "For more information, try '--help'."}},
      {"roles with two filters", {"find", "roles", "-n", "a", "-d", "b"}, 2, "",
       {"error: the argument '--name <NAME>' cannot be used with '--description <DESCRIPTION>'",
        "", "Usage: qel find roles [OPTIONS]", "", "For more information, try '--help'."}},
      {"roles have no -i", {"find", "roles", "-i", "x"}, 2, "",
       {"error: unexpected argument '-i' found", "", "Usage: qel find roles [OPTIONS]", "",
        "For more information, try '--help'."}},
      {"an instance that is nothing", {"find", "roles", "--instance", " x "}, 1, "",
       {"error: invalid instance id ' x ': expected uuid, hex, or base64 (Encoded text cannot "
        "have a 6-bit remainder.)"}},
      {"a subject that is not base64", {"find", "rb", "--subject", "a$"}, 1, "",
       {"error: Invalid byte 36, offset 1."}},
      {"a label without value", {"find", "roles", "-l", "team"}, 2, "",
       {"error: invalid value 'team' for '--labels <LABELS>': missing value", "",
        "Usage: qel find roles [OPTIONS]", "", "For more information, try '--help'."}},
  });
  // Nothing above reached the ledger's query service.
  for (const GrpcCall& call : ledger.calls()) {
    // Any recorded method path that names the query service would be a request that got past a
    // refusal; other calls to the ledger are not counted.
    EXPECT_EQ(call.method.find("QelQueryService"), std::string::npos) << call.method;
  }
}

// A role that cannot be shown is named on standard error; the others print and the run succeeds.
TEST_F(FindFixture, ARoleThatCannotBeShownIsLeftOutWithAWarning) {
  // The description filter matches only the broken role, so the list is empty; the run still ends
  // with status 0, and the warning is its only error line.
  const ChildResult result = run({"find", "roles", "-d", "role broken", "-f", "json"});
  EXPECT_EQ(result.status, 0);
  // An empty JSON list, not an empty output: the print still happens when every role is left out.
  EXPECT_EQ(result.out, "[]\n");
  EXPECT_EQ(result.err_lines(),
            Lines{"warning: role 08080808-0808-0808-0808-080808080801 left out: unexpected Ty: "
                  "unknown enumeration value 99"});
  // The instance filter finds the role through the bytes of its rule's instance key.
  const ChildResult by_instance = run({"find", "roles", "--instance", "0xABCD", "-f", "json"});
  EXPECT_EQ(by_instance.status, 0);
  EXPECT_EQ(by_instance.err_lines().size(), 1u);  // the broken role holds the same key
  // Only the admin role's presence is checked, because the warning for the broken role is expected
  // and the JSON holds the admin role alone.
  EXPECT_NE(by_instance.out.find("\"name\": \"admin\""), std::string::npos) << by_instance.out;
}

// Reads back the protobuf requests the ledger recorded, and checks both the fields set from the
// command line and the defaults sent when options are left out.
TEST_F(FindFixture, TransactionSearchesSendTheirRangeAndLimit) {
  const std::string leaf = hex_id(leaf1);
  // -m and -x set the minimum and maximum tx ids and -l the limit; the first recorded request
  // below shows them.
  ASSERT_EQ(run({"find", "actions", "-a", leaf, "-m", "2", "-x", "9", "-l", "5"}).status, 0);
  ASSERT_EQ(run({"find", "actions"}).status, 0);
  const auto actions =
      requests_of<sdk::transaction::ListActionsRequest>(protos::k_query_list_actions.path);
  // Requests are recorded in the order they were sent, so index 0 belongs to the first run.
  ASSERT_EQ(actions.size(), 2u);
  EXPECT_EQ(actions[0].account_id(), leaf1);
  EXPECT_EQ(actions[0].min_tx_id(), 2u);
  EXPECT_EQ(actions[0].max_tx_id(), 9u);
  EXPECT_EQ(actions[0].limit(), 5u);
  // Without an account nor a run context id: an empty context selection and name.
  EXPECT_EQ(actions[1].context_id(), "");
  EXPECT_EQ(actions[1].name(), "");
  // With no -x the maximum is every bit set, 18446744073709551615, which leaves the range without
  // an upper bound.
  EXPECT_EQ(actions[1].max_tx_id(), ~std::uint64_t{0});

  // Without an account the range and the limit are sent as given.
  ASSERT_EQ(run({"-c", "0a1b", "find", "transactions", "-m", "2", "-l", "5"}).status, 0);
  const auto listed =
      requests_of<sdk::ListTransactionsRequest>(protos::k_query_list_transactions.path);
  ASSERT_EQ(listed.size(), 1u);
  // The hex context id 0a1b is sent as its two bytes, 0x0a and 0x1b.
  EXPECT_EQ(listed[0].context_id(), std::string("\x0a\x1b", 2));
  EXPECT_EQ(listed[0].min_tx_id(), 2u);
  // Here too there is no -x, so the maximum is the unbounded all-ones value.
  EXPECT_EQ(listed[0].max_tx_id(), ~std::uint64_t{0});
  EXPECT_EQ(listed[0].limit(), 5u);

  // Each case pairs arguments with the transfer state expected on the wire; the first case is
  // refused, so its state is never compared.
  struct Case {
    std::vector<std::string> args;
    State::TransferState state;
  };
  const Case transfers[] = {
      {{"find", "transfers", "-a", leaf, "-c", "zz"}, State::TRANSFER_STATE_UNSPECIFIED},
      {{"find", "transfers", "-c", "0a1b", "--status", "pending"}, State::PENDING},
      {{"find", "transfers", "-c", "0a1b", "--status", "rejected", "-i", "-x", "7"},
       State::REJECTED},
  };
  const Case& both = transfers[0];
  // An account and a context id together are refused on the command line.
  EXPECT_EQ(run(both.args).status, 2);
  // Only these two runs send a request; they become sent[0] and sent[1].
  ASSERT_EQ(run(transfers[1].args).status, 0);
  ASSERT_EQ(run(transfers[2].args).status, 0);
  // A batch record may name the status by its position: 1 is pending (the wire's 2).
  sandbox.write("status.yaml",
                "- cmd: {transfers: {min_tx_id: 0, limit: 20, include_child_accounts: false, "
                "enhanced: false, context_id: 0a1b, status: 1}}\n");
  // The batch record adds the third request, sent[2].
  ASSERT_EQ(run({"run", "status.yaml", "batch"}).status, 0);
  const auto sent = requests_of<sdk::transaction::ListTransferRequest>(
      protos::k_query_list_transfers.path);
  // Three requests in all, because the refused run with both -a and -c sent nothing.
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(sent[0].state(), State::PENDING);
  EXPECT_EQ(sent[0].max_tx_id(), ~std::uint64_t{0});
  EXPECT_FALSE(sent[0].include_child_accounts());
  EXPECT_EQ(sent[1].state(), State::REJECTED);
  // -x 7 sets the maximum, and -i turns on include_child_accounts for this search.
  EXPECT_EQ(sent[1].max_tx_id(), 7u);
  EXPECT_TRUE(sent[1].include_child_accounts());
  // The batch's status 1 arrives as PENDING, the same state that --status pending sent.
  EXPECT_EQ(sent[2].state(), State::PENDING);
}

// The shared sandbox has no server options. The account search builds its client first and fails
// on the missing address, while the account-set search checks its filter first; so the two
// searches fail with different errors.
TEST_F(FindFixture, WithoutServerTheAccountSearchEndsBeforeItsFilter) {
  const QelCase cases[] = {
      {"accounts: the client first", {"find", "accounts"}, 1, "", {"error: server addr missing"}},
      {"account sets: the filter first", {"find", "account-sets"}, 1, "",
       {"error: missing filter"}},
  };
  // The argument lists carry no -s, so neither run knows a server.
  expect_runs(sandbox, cases);
}

TEST_F(FindFixture, HelpPages) {
  struct Case {
    std::vector<std::string> args;
    std::string golden;
  };
  const Case cases[] = {
      {{"find", "--help"}, "help/find.txt"},
      {{"find", "roles", "--help"}, "help/find_roles.txt"},
      {{"find", "transfers", "--help"}, "help/find_transfers.txt"},
      {{"find", "actions", "--help"}, "help/find_actions.txt"},
      {{"find", "directory-entries", "alias", "--help"}, "help/find_directory_entries_alias.txt"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.golden);
    // sandbox.run adds no ledger options, as the test before shows; help pages need none.
    const ChildResult result = sandbox.run(c.args);
    // Each listed help request ends with status 0, and its page is compared byte for byte.
    EXPECT_EQ(result.status, 0);
    QEL_EXPECT_GOLDEN(c.golden, result.out);
  }
}

}  // namespace
}  // namespace qel::test_support
