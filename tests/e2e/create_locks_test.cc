// `qel create lock`, `release-lock` and `redeem-locks-for-cycle`: every identifier form, the
// references, the steps, and every refusal before anything is sent.

#include <gtest/gtest.h>

#include "tests/e2e/create_fixture.h"

namespace qel::test_support {
namespace {

using sdk::transaction::TransactionError;

// Drives lock, release-lock and redeem-locks-for-cycle through the CreateE2e fixture, whose qel
// helper runs the binary against the fixture's ledger; QEL_OVER_BOTH_TRANSPORTS instantiates each
// test. After a run, the tests read the last transaction payload, the ledger's account index and
// the transaction count to see what was sent and applied. A successful command prints the
// transaction count, so the expected outputs "1\n" to "4\n" follow the order of runs within a
// test. Refusals split into option-parsing usage errors and later conversion errors, and both must
// leave the count at zero.
class CreateLocksE2e : public CreateE2e {};

QEL_OVER_BOTH_TRANSPORTS(CreateLocksE2e);

TEST_P(CreateLocksE2e, IdentifierFormsBecomeTheirBytes) {
  struct Form {
    std::string lock_id;
    std::string cycle_id;
    std::string lock_hex;
    std::string cycle_hex;
  };
  // Each row is a lock id, a cycle id and the bytes expected for each. Thirty-two hex digits,
  // whether bare, dashed, braced or urn:uuid, become 16 bytes in any letter case. 0x and b64:
  // prefixes decode, and on their own give empty bytes yet are accepted. 0XAB, and b64 without a
  // colon, carry no recognised prefix, so their text is sent as is. Surrounding spaces and tabs
  // are trimmed first. Lock ids differ in their last digit because a reused lock id is refused.
  const Form forms[] = {
      {"67e5504410b1426f9247bb680e5fe0c8", "cycle-1", "67e5504410b1426f9247bb680e5fe0c8",
       "6379636c652d31"},
      {"67E55044-10B1-426F-9247-BB680E5FE0C9", " 0x0A0b ", "67e5504410b1426f9247bb680e5fe0c9",
       "0a0b"},
      {"{67e55044-10b1-426f-9247-bb680e5fe0ca}", "b64:AQID", "67e5504410b1426f9247bb680e5fe0ca",
       "010203"},
      {"urn:uuid:67e55044-10b1-426f-9247-bb680e5fe0cb", "b64:AQI",
       "67e5504410b1426f9247bb680e5fe0cb", "0102"},
      {"0x", "b64:", "", ""},
      {"0XAB", "b64", "30584142", "623634"},
      {" lock-7\t", "0", "6c6f636b2d37", "30"},
  };
  for (const Form& f : forms) {
    SCOPED_TRACE(f.lock_id);
    const ChildResult result = qel({"create", "lock", "--lock-id", f.lock_id, "--cycle-id",
                                    f.cycle_id, "--account-id", alice_hex, "-a", "1"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err_lines(), std::vector<std::string>{"created lock:"});
    EXPECT_EQ(result.out, std::to_string(transaction_count()) + "\n");
    const auto lock = last_payload().data().create_lock();
    EXPECT_EQ(hex_of(lock.lock_id()), f.lock_hex);
    EXPECT_EQ(hex_of(lock.cycle_id()), f.cycle_hex);
    EXPECT_EQ(lock.account_id(), alice);
    EXPECT_EQ(lock.amount(), 1u);
    // Without --reason the command line sends the default; no reference sends no bytes.
    EXPECT_EQ(lock.reason(), "SETTLEMENT");
    EXPECT_EQ(lock.settlement_batch_ref(), "");
    EXPECT_EQ(last_payload().context_id(), "");
  }
  // Seven locks of amount 1 each, all on alice.
  EXPECT_EQ(ledger.indexed_account(alice)->locked_balance(), 7u);
}

TEST_P(CreateLocksE2e, LockReleaseAndRedeemCarryTheirFields) {
  // --context-id comes before create, and its value c0ffee is sent as hex bytes. The reason and
  // the settlement batch reference keep their spaces and case.
  const QelCase lock[] = {
      {"lock",
       {"--context-id", "c0ffee", "create", "l", "--lock-id", "L1", "--cycle-id", "C1",
        "--account-id", alice_hex, "--amount", "60", "--reason", "netting",
        "--settlement-batch-ref", " batch 9 "},
       0,
       "1\n",
       {"created lock:"}},
  };
  expect_runs(lock);
  const auto created = last_payload();
  EXPECT_EQ(hex_of(created.context_id()), "c0ffee");
  EXPECT_EQ(created.data().create_lock().reason(), "netting");
  EXPECT_EQ(created.data().create_lock().settlement_batch_ref(), " batch 9 ");

  // The step's four colon-separated pieces are trimmed, and "+50" is read as 50. Alice is the
  // holder and root the issuer.
  const QelCase redeem[] = {
      {"redeem",
       {"create", "rfc", "--cycle-id", "C1", "--redemption-tx-ref", "tx-5", "--step",
        " L1 : " + alice_hex + " : " + root_hex + " : +50 "},
       0,
       "2\n",
       {"redeemed locks for cycle:"}},
  };
  expect_runs(redeem);
  const auto redeemed = last_payload().data().redeem_locks_for_cycle();
  EXPECT_EQ(redeemed.cycle_id(), "C1");
  EXPECT_EQ(redeemed.redemption_tx_ref(), "tx-5");
  ASSERT_EQ(redeemed.steps_size(), 1);
  EXPECT_EQ(redeemed.steps(0).lock_id(), "L1");
  EXPECT_EQ(redeemed.steps(0).holder_account_id(), alice);
  EXPECT_EQ(redeemed.steps(0).issuance_account_id(), root);
  EXPECT_EQ(redeemed.steps(0).amount(), 50u);
  // Alice now holds the 50 redeemed from her lock.
  EXPECT_EQ(balance(alice), 50u);

  const QelCase release[] = {
      {"lock again",
       {"create", "lock", "--lock-id", "L2", "--cycle-id", "C2", "--account-id", alice_hex, "-a",
        "10"},
       0,
       "3\n",
       {"created lock:"}},
      {"release",
       {"create", "rl", "--lock-id", "L2", "--release-ref", " why "},
       0,
       "4\n",
       {"released lock:"}},
  };
  expect_runs(release);
  EXPECT_EQ(last_payload().data().release_lock().lock_id(), "L2");
  EXPECT_EQ(last_payload().data().release_lock().release_ref(), " why ");
  // Zero after redeeming L1 and releasing L2, so neither lock's amount still counts as locked.
  EXPECT_EQ(ledger.indexed_account(alice)->locked_balance(), 0u);
}

TEST_P(CreateLocksE2e, LedgerRefusalsAreErrorsNotNotes) {
  // The first lock must succeed so that the second, with the same id, reaches the ledger and is
  // refused there with the ledger's own code.
  ASSERT_EQ(qel({"create", "lock", "--lock-id", "L1", "--cycle-id", "C", "--account-id", alice_hex,
                 "-a", "1"})
                .status,
            0);
  const ChildResult again = qel({"create", "lock", "--lock-id", "L1", "--cycle-id", "C",
                                 "--account-id", alice_hex, "-a", "1"});
  EXPECT_EQ(again.status, 1);
  EXPECT_EQ(again.out, "");
  EXPECT_EQ(again.err_lines(), std::vector<std::string>{"error: lock id already used"});
  EXPECT_EQ(last_response().error().code(), TransactionError::DUPLICATE_LOCK_ID);

  const ChildResult unknown = qel({"create", "release-lock", "--lock-id", "nope"});
  EXPECT_EQ(unknown.status, 1);
  EXPECT_EQ(unknown.err_lines(), std::vector<std::string>{"error: lock not found"});
}

TEST_P(CreateLocksE2e, ConversionFailuresAreReportedAndSendNothing) {
  // h and i keep the step strings below short, and step is a valid step placed beside bad ones.
  const std::string h = alice_hex;
  const std::string i = root_hex;
  const std::string step = "a:" + h + ":" + i + ":1";
  const std::string expected =
      "': expected '<lock_id>:<holder_account_id>:<issuance_account_id>:<amount>'";
  // Builds a lock command in which only the two ids under test vary.
  auto lock = [&](std::string lock_id, std::string cycle_id) {
    return std::vector<std::string>{"create", "lock",         "--lock-id", lock_id, "--cycle-id",
                                    cycle_id, "--account-id", h,           "-a",    "1"};
  };
  // Builds a redeem command with one --step option per string, in order.
  auto redeem = [&](std::string cycle_id, std::vector<std::string> steps) {
    std::vector<std::string> args = {"create", "redeem-locks-for-cycle", "--cycle-id", cycle_id};
    for (auto& s : steps) {
      args.push_back("--step");
      args.push_back(s);
    }
    return args;
  };
  // Every row fails after parsing, with status 1 and one error line. Whitespace-only ids are empty
  // after trimming, unlike "0x" above. Hex positions count from after the 0x prefix of the trimmed
  // value, though the message quotes the value untrimmed: ' 0xa g1 ' fails at position 1. A colon
  // inside b64:AQID splits a step into too many pieces.
  const QelCase cases[] = {
      {"empty lock id", lock("  ", "c"), 1, "", {"error: lock_id cannot be empty"}},
      {"empty cycle id", lock("l", ""), 1, "", {"error: cycle_id cannot be empty"}},
      {"odd hex",
       lock("0xABC", "c"),
       1,
       "",
       {"error: lock_id hex value must have an even number of characters"}},
      {"bad hex",
       lock("0xzz", "c"),
       1,
       "",
       {"error: invalid lock_id hex value '0xzz': Invalid character 'z' at position 0"}},
      {"bad hex quoted untrimmed",
       lock("l", " 0xa g1 "),
       1,
       "",
       {"error: invalid cycle_id hex value ' 0xa g1 ': Invalid character ' ' at position 1"}},
      {"base64 remainder",
       lock("b64:A", "c"),
       1,
       "",
       {"error: invalid lock_id base64 value 'b64:A': Encoded text cannot have a 6-bit "
        "remainder."}},
      {"base64 byte",
       lock("b64:A*==", "c"),
       1,
       "",
       {"error: invalid lock_id base64 value 'b64:A*==': Invalid byte 42, offset 1."}},
      {"base64 last symbol",
       lock("l", "b64:AR=="),
       1,
       "",
       {"error: invalid cycle_id base64 value 'b64:AR==': Invalid last symbol 82, offset 1."}},
      {"release empty",
       {"create", "release-lock", "--lock-id", "\t"},
       1,
       "",
       {"error: lock_id cannot be empty"}},
      {"three pieces",
       redeem("c", {"a:" + h + ":" + i}),
       1,
       "",
       {"error: invalid --step 'a:" + h + ":" + i + expected}},
      {"colon in a lock id",
       redeem("c", {"b64:AQID:" + h + ":" + i + ":1"}),
       1,
       "",
       {"error: invalid --step 'b64:AQID:" + h + ":" + i + ":1" + expected}},
      {"holder before amount",
       redeem("c", {"a:zz:" + i + ":-1"}),
       1,
       "",
       {"error: invalid holder account id 'zz' in --step 'a:zz:" + i +
        ":-1': invalid length for raw ID byte slice"}},
      {"issuance",
       redeem("c", {"a:" + h + ":" + h.substr(2) + ":1"}),
       1,
       "",
       {"error: invalid issuance account id '" + h.substr(2) + "' in --step 'a:" + h + ":" +
        h.substr(2) + ":1': invalid length for raw ID byte slice"}},
      {"empty amount",
       redeem("c", {"a:" + h + ":" + i + ":"}),
       1,
       "",
       {"error: invalid amount '' in --step 'a:" + h + ":" + i +
        ":': cannot parse integer from empty string"}},
      {"negative amount",
       redeem("c", {"a:" + h + ":" + i + ":-5"}),
       1,
       "",
       {"error: invalid amount '-5' in --step 'a:" + h + ":" + i +
        ":-5': invalid digit found in string"}},
      {"huge amount",
       redeem("c", {"a:" + h + ":" + i + ":18446744073709551616"}),
       1,
       "",
       {"error: invalid amount '18446744073709551616' in --step 'a:" + h + ":" + i +
        ":18446744073709551616': number too large to fit in target type"}},
      {"empty step lock id",
       redeem("c", {" :" + h + ":" + i + ":1"}),
       1,
       "",
       {"error: step.lock_id cannot be empty"}},
      {"first bad step wins",
       redeem("c", {step, "x", "y:z"}),
       1,
       "",
       {"error: invalid --step 'x" + expected}},
      {"steps before the cycle id",
       redeem("", {"x"}),
       1,
       "",
       {"error: invalid --step 'x" + expected}},
      {"cycle id after good steps",
       redeem(" ", {step}),
       1,
       "",
       {"error: cycle_id cannot be empty"}},
  };
  expect_runs(cases);
  // Within a step the holder is checked before the amount. Steps are checked in order before the
  // cycle id, and the first failure ends the run, so no row sends anything.
  EXPECT_EQ(transaction_count(), 0u);
}

TEST_P(CreateLocksE2e, OptionErrorsAreUsageErrors) {
  // These rows fail in the option parser, which checks the account id's length, the amount as an
  // unsigned number, required options and repetition. The lock id, cycle id and step failures
  // above come later, as run errors.
  const UsageCase cases[] = {
      {{"create", "lock", "--cycle-id", "c", "--account-id", alice_hex, "-a", "1"},
       "error: the following required arguments were not provided:"},
      {{"create", "lock", "--lock-id", "l", "--cycle-id", "c", "--account-id", "01", "-a", "1"},
       "error: invalid value '01' for '--account-id <ACCOUNT_ID>': invalid length for raw ID byte "
       "slice"},
      {{"create", "lock", "--lock-id", "l", "--cycle-id", "c", "--account-id", alice_hex, "-a",
        "-1"},
       "error: invalid value '-1' for '--amount <AMOUNT>': invalid digit found in string"},
      {{"create", "redeem-locks-for-cycle", "--cycle-id", "c"},
       "error: the following required arguments were not provided:"},
      {{"create", "release-lock", "--lock-id", "a", "--lock-id", "b"},
       "error: the argument '--lock-id <LOCK_ID>' cannot be used multiple times"},
  };
  expect_usage_errors(cases);
  EXPECT_EQ(transaction_count(), 0u);
}

}  // namespace
}  // namespace qel::test_support
