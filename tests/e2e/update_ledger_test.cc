// `qel update account` (ledger-account settings, one transaction per setting) and
// `qel update transfer` (commits of a pending transfer).

#include <gtest/gtest.h>

#include "protos/src/service_methods.h"
#include "tests/e2e/create_fixture.h"

namespace qel::test_support {
namespace {

// Derives from CreateE2e rather than UpdateE2e, so no documents are seeded for these tests.
class UpdateLedgerE2e : public CreateE2e {};
using Kind = sdk::transaction::TransactionData::DataCase;

// The kinds of the transactions recorded from position `from` on.
std::vector<Kind> kinds_since(const TestLedger& ledger, std::size_t from) {
  // Reads every recorded transaction and keeps the data case of those at index from and beyond; if
  // from is past the end, the result is empty.
  std::vector<Kind> out;
  const auto transactions = ledger.transactions();
  for (std::size_t i = from; i < transactions.size(); ++i) {
    out.push_back(transactions[i].request().data().data_case());
  }
  return out;
}

TEST_P(UpdateLedgerE2e, SettingsGoOutInTheirFixedOrder) {
  const QelCase cases[] = {
      {"all but the instrument",
       {"update", "la", root_hex, "--mc", "2", "--il", "0", "-f", "true", "-l", "1000"}, 0, "",
       {}},
  };
  expect_runs(cases);
  // The settings go out as freeze, balance limit, issuance limit, minimum commits, one transaction
  // each, though the command line gave them as --mc, --il, -f, -l.
  EXPECT_EQ(kinds_since(ledger, 0),
            (std::vector<Kind>{Kind::kSetFreezeState, Kind::kSetBalanceLimit,
                               Kind::kSetIssuanceLimit, Kind::kSetMinCommits}));
  const auto commits = last_payload().data().set_min_commits();
  EXPECT_EQ(commits.account_id(), root);
  EXPECT_EQ(commits.min_commits(), 2u);
  // No --ct was given, so the minimum-commits step carries no tiers.
  EXPECT_EQ(commits.commit_thresholds_size(), 0);

  // Tiers alone: minimum 0, the tiers in command-line order, neither sorted nor merged.
  ASSERT_EQ(qel({"update", "account", alice_hex, "--ct", "500:3", "--commit-thresholds",
                 " +100 : 2 "})
                .status,
            0);
  // " +100 : 2 " was accepted, so spaces around the parts and a leading plus are allowed; with
  // --mc absent the minimum is 0.
  const auto tiers = last_payload().data().set_min_commits();
  EXPECT_EQ(tiers.min_commits(), 0u);
  ASSERT_EQ(tiers.commit_thresholds_size(), 2);
  EXPECT_EQ(tiers.commit_thresholds(0).min_amount(), 500u);
  EXPECT_EQ(tiers.commit_thresholds(1).min_amount(), 100u);
  EXPECT_EQ(tiers.commit_thresholds(1).min_commits(), 2u);
}

TEST_P(UpdateLedgerE2e, DisplayCodeOfRootAndLeafAccounts) {
  const QelCase cases[] = {
      {"nothing given", {"update", "account", alice_hex}, 0, "",
       {"warning: no fields specified, nothing was updated"}},
      {"root, display code alone", {"update", "account", root_hex, "--dc", "usd-1"}, 0, "",
       {"warning: required code and decimals for root accounts"}},
  };
  // A leaf with no option and a root with only a display code both warn on standard error, exit 0
  // and record no transaction.
  expect_runs_sending_nothing(cases);

  ASSERT_EQ(qel({"update", "account", root_hex, "--dc", "usd-1", "--code", "USD", "-d", "2"})
                .status,
            0);
  // A root given code and decimals gets one SetInstrument that also carries the display code, with
  // no separate display-code step.
  EXPECT_EQ(kinds_since(ledger, 0), std::vector<Kind>{Kind::kSetInstrument});
  EXPECT_EQ(last_payload().data().set_instrument().display_code(), "usd-1");

  ASSERT_EQ(qel({"update", "account", alice_hex, "--dc", "a-1", "--code", "USD", "-d", "2"})
                .status,
            0);
  // Starting at index 1 skips the root's transaction: a leaf gets SetDisplayCode, then
  // SetInstrument.
  EXPECT_EQ(kinds_since(ledger, 1),
            (std::vector<Kind>{Kind::kSetDisplayCode, Kind::kSetInstrument}));
  const auto instrument = last_payload().data().set_instrument();
  EXPECT_EQ(instrument.display_code(), "a-1");
  // No description was given, so the instrument's description is empty.
  EXPECT_EQ(instrument.description(), "");

  ASSERT_EQ(qel({"update", "account", root_hex, "--code", "EUR", "-d", "2"}).status, 0);
  // With no --dc, the root's display code is taken from the code, here EUR.
  EXPECT_EQ(last_payload().data().set_instrument().display_code(), "EUR");
}

TEST_P(UpdateLedgerE2e, RefusedCommandLines) {
  const std::string threshold = "error: invalid value '";
  // --code and --desc each need further options; freeze values are case-sensitive; a threshold
  // must have exactly one colon; a minus sign is not a digit; 4294967296 is 2^32, one past the
  // largest unsigned 32-bit value; state "Accept" is refused, though "accept" works below.
  const UsageCase cases[] = {
      {{"update", "account", alice_hex, "--code", "USD"},
       "error: the following required arguments were not provided:"},
      {{"update", "account", alice_hex, "--desc", "x"},
       "error: the following required arguments were not provided:"},
      {{"update", "account", alice_hex, "-f", "True"},
       "error: invalid value 'True' for '--freeze <FREEZE>'"},
      {{"update", "account", alice_hex, "--ct", "100"},
       "error: invalid value '100' for '--commit-thresholds <COMMIT_THRESHOLDS>': invalid "
       "--commit-threshold \"100\": expected '<MIN_AMOUNT>:<MIN_COMMITS>'"},
      {{"update", "account", alice_hex, "--ct", "1:2:3"},
       "error: invalid value '1:2:3' for '--commit-thresholds <COMMIT_THRESHOLDS>': invalid "
       "--commit-threshold \"1:2:3\": expected '<MIN_AMOUNT>:<MIN_COMMITS>'"},
      {{"update", "account", alice_hex, "--ct", "1a:2"},
       "error: invalid value '1a:2' for '--commit-thresholds <COMMIT_THRESHOLDS>': invalid "
       "min_amount \"1a\" in --commit-threshold \"1a:2\": invalid digit found in string"},
      {{"update", "account", alice_hex, "--ct", "1:"},
       "error: invalid value '1:' for '--commit-thresholds <COMMIT_THRESHOLDS>': invalid "
       "min_commits \"\" in --commit-threshold \"1:\": cannot parse integer from empty string"},
      {{"update", "account", alice_hex, "--ct", "-1:2"},
       "error: invalid value '-1:2' for '--commit-thresholds <COMMIT_THRESHOLDS>': invalid "
       "min_amount \"-1\" in --commit-threshold \"-1:2\": invalid digit found in string"},
      {{"update", "account", alice_hex, "--ct", "1:4294967296"},
       "error: invalid value '1:4294967296' for '--commit-thresholds <COMMIT_THRESHOLDS>': "
       "invalid min_commits \"4294967296\" in --commit-threshold \"1:4294967296\": number too "
       "large to fit in target type"},
      {{"update", "transfer", "-i", "1", "--state", "Accept"},
       "error: invalid value 'Accept' for '--state <STATE>'"},
  };
  expect_usage_errors(cases);
}

TEST_P(UpdateLedgerE2e, FailingStepKeepsTheEarlierOnes) {
  // A leaf has no issuance limit: the freeze before it stays, the minimum after it is not sent.
  const ChildResult failed = qel({"update", "account", alice_hex, "-f", "true", "--il", "7",
                                  "--mc", "2"});
  // Steps are sent one at a time and the first failing step stops the rest, with nothing printed
  // on standard output.
  EXPECT_EQ(failed.status, 1);
  EXPECT_EQ(failed.out, "");
  EXPECT_EQ(failed.err_lines(), std::vector<std::string>{"error: not an issuance account"});
  EXPECT_EQ(kinds_since(ledger, 0),
            (std::vector<Kind>{Kind::kSetFreezeState, Kind::kSetIssuanceLimit}));
  // The freeze, sent before the failing issuance limit, is still in effect on the ledger.
  EXPECT_TRUE(ledger.indexed_account(alice)->frozen());
}

TEST_P(UpdateLedgerE2e, TransferCommitTexts) {
  // Two pending transfers of 5 each, created with -n, used as transfers 1 and 2 below.
  for (int i = 0; i < 2; ++i) {
    ASSERT_EQ(qel({"create", "t", "--from-account", alice_hex, "--to-account", bob_hex,
                   "--amount", "5", "-n"})
                  .status,
              0);
  }
  const QelCase cases[] = {
      {"accept", {"update", "t", "-i", "1", "--state", "accept"}, 0,
       "Transfer 1 has been accepted\n", {}},
      {"reject", {"update", "transfer", "--id", "2", "--state", "reject"}, 0,
       "Transfer 2 has been rejected\n", {}},
  };
  expect_runs(cases);
  const auto commit = last_payload().data().commit_transfer();
  EXPECT_EQ(commit.pending_tx_id(), 2u);
  EXPECT_EQ(commit.new_state(), sdk::transaction::CommitTransfer::REJECTED);
  // Bob's balance equals a single transfer of 5, after transfer 1 was accepted and transfer 2
  // rejected.
  EXPECT_EQ(balance(bob), 5u);

  // An accepting commit answered without a committed transfer was only recorded.
  sdk::transaction::TransactionResponse recorded;
  recorded.set_tx_id(9);
  // The next create-transaction call is answered with a response holding only tx_id 9, so no
  // transfer is reported as committed.
  ledger.faults().add(std::string(protos::k_tx_create_transaction.path),
                      answer_with(recorded.SerializeAsString()));
  const QelCase pending[] = {
      {"accept, more commits needed", {"update", "t", "-i", "7", "--state", "accept"}, 0,
       "Commit recorded for transfer 7 \xE2\x80\x94 transfer is still pending (more commits "
       "required)\n",
       {}},
  };
  // Transfer 7 was never created; the output rests only on the answer injected above.
  expect_runs(pending);
}

QEL_OVER_BOTH_TRANSPORTS(UpdateLedgerE2e);

}  // namespace
}  // namespace qel::test_support
