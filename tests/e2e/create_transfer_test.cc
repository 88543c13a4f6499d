// `qel create transfer`: plain, initiated, with memo and contract, and rebalancing.

#include <gtest/gtest.h>

#include "protos/src/codec.h"
#include "sdk/metadata.pb.h"
#include "sdk/src/contract/contract_transfers.h"
#include "tests/e2e/create_fixture.h"

namespace qel::test_support {
namespace {

using sdk::transaction::TransactionData;

class CreateTransferE2e : public CreateE2e {
 protected:
  // The one step of the last transaction, whichever transfer kind it is.
  sdk::transaction::TransferStep last_step() const {
    const TransactionData data = last_payload().data();
    // Plain and initiated transfers carry their steps in the same message type, so one reference
    // serves both; a payload holding neither falls to initiate_transfer, whose default has no
    // steps.
    const auto& transfer = data.has_transfer() ? data.transfer() : data.initiate_transfer();
    EXPECT_EQ(transfer.transfer_steps_size(), 1);
    // The size is checked again so that a wrong count fails the EXPECT above instead of indexing
    // past the end; the caller then gets a default step with zero amount and empty ids.
    return transfer.transfer_steps_size() > 0 ? transfer.transfer_steps(0)
                                              : sdk::transaction::TransferStep();
  }
  // The last step's metadata items as "type_url=hex(value)".
  std::vector<std::string> last_items() const {
    std::vector<std::string> items;
    const sdk::transaction::TransferStep step = last_step();
    for (const auto& item : step.metadata()) {
      // hex_of of an empty value is empty, so an empty memo reads as the type URL followed by a
      // bare '='.
      items.push_back(item.type_url() + "=" + hex_of(item.value()));
    }
    return items;
  }
  // A contract file in the sandbox; the contract it holds.
  sdk::metadata::Contract write_contract(const std::string& name) const {
    sdk::metadata::Contract contract;
    // The contract is returned as written so a test can derive both the expected context id and
    // the expected metadata bytes from the same message.
    contract.set_transactions("covered transfers");
    contract.add_endorsements()->set_ledger_id("ledger-7");
    sandbox.write(name, protos::encode(contract));
    return contract;
  }
};

QEL_OVER_BOTH_TRANSPORTS(CreateTransferE2e);

TEST_P(CreateTransferE2e, PlainTransferMovesTheAmount) {
  const QelCase cases[] = {
      {"plain",
       {"create", "transfer", "-f", alice_hex, "-t", bob_hex, "-a", "30"},
       0,
       "1\n",
       {"created transfer:"}},
  };
  // The printed number counts up with each transaction created in the test: 1 here, 2 for the next
  // one.
  expect_runs(cases);
  const auto payload = last_payload();
  EXPECT_TRUE(payload.data().has_transfer());
  // Without a contract or --context-id the payload's context id is empty, and without a memo the
  // step carries no metadata.
  EXPECT_EQ(payload.context_id(), "");
  const auto step = last_step();
  EXPECT_EQ(step.from_account_id(), alice);
  EXPECT_EQ(step.to_account_id(), bob);
  EXPECT_EQ(step.amount(), 30u);
  EXPECT_EQ(step.metadata_size(), 0);
  // Alice's 100 goes down to 70 and bob's 0 goes up to 30.
  EXPECT_EQ(balance(alice), 70u);
  EXPECT_EQ(balance(bob), 30u);
}

TEST_P(CreateTransferE2e, NoCommitInitiatesWithAMemo) {
  // 't' is accepted for transfer and the long option names for the short ones; -n makes the ledger
  // only initiate the transfer.
  const QelCase cases[] = {
      {"initiated",
       {"create", "t", "--from-account", alice_hex, "--to-account", bob_hex, "--amount", "5", "-n",
        "-m", "hello"},
       0,
       "1\n",
       {"created transfer:"}},
  };
  expect_runs(cases);
  EXPECT_TRUE(last_payload().data().has_initiate_transfer());
  EXPECT_EQ(last_items(), std::vector<std::string>{"qel.sdk.metadata.Memo=0a0568656c6c6f"});
  EXPECT_EQ(balance(alice), 100u);  // pending until committed

  // An empty memo is still a memo, with an empty value.
  const QelCase empty[] = {
      {"empty memo",
       {"create", "transfer", "-f", alice_hex, "-t", bob_hex, "-a", "1", "-m", ""},
       0,
       "2\n",
       {"created transfer:"}},
  };
  // This run leaves out -n, so the transfer is committed; the memo is present with empty bytes
  // rather than absent.
  expect_runs(empty);
  EXPECT_EQ(last_items(), std::vector<std::string>{"qel.sdk.metadata.Memo="});
}

// "--memo=" is a memo the user wrote, empty: the next word stays an option of its own.
TEST_P(CreateTransferE2e, AnEmptyMemoJoinedWithEqualsIsTheEmptyMemo) {
  const auto initiated = [&](std::vector<std::string> memo, std::string id) {
    std::vector<std::string> args = {"create", "transfer", "-f", alice_hex, "-t", bob_hex, "-a",
                                     "1"};
    // The memo words go before --no-commit: if '--memo=' took the next word as its value, the memo
    // would read '--no-commit' and the transfer would be committed, and the checks below would
    // catch both.
    args.insert(args.end(), memo.begin(), memo.end());
    args.push_back("--no-commit");
    // args[8] is the first memo word ('--memo=' or '--memo'), which also names the case.
    const QelCase cases[] = {{args[8], args, 0, id + "\n", {"created transfer:"}}};
    expect_runs(cases);
    EXPECT_TRUE(last_payload().data().has_initiate_transfer());
    EXPECT_EQ(last_items(), std::vector<std::string>{"qel.sdk.metadata.Memo="});
  };
  initiated({"--memo="}, "1");
  initiated({"--memo", ""}, "2");
  EXPECT_EQ(balance(alice), 100u);  // both pending

  // A flag takes no value: written with one it is refused, never read as the flag.
  const QelCase refused[] = {
      {"flag with a value",
       {"create", "transfer", "-f", alice_hex, "-t", bob_hex, "-a", "1", "--no-commit=false"},
       2,
       "",
       {"error: unexpected value 'false' for '--no-commit' found; no more were expected", "",
        "Usage: qel create transfer [OPTIONS]", "", "For more information, try '--help'."}},
      {"flag with an empty value",
       {"create", "transfer", "-f", alice_hex, "-t", bob_hex, "-a", "1", "--no-commit="},
       2,
       "",
       {"error: unexpected value '' for '--no-commit' found; no more were expected", "",
        "Usage: qel create transfer [OPTIONS]", "", "For more information, try '--help'."}},
  };
  // Refused runs exit 2 and send nothing, so only the two initiated transfers are counted.
  expect_runs(refused);
  EXPECT_EQ(transaction_count(), 2u);
}

TEST_P(CreateTransferE2e, ContractGivesTheContextIdUnlessOneIsGiven) {
  const sdk::metadata::Contract contract = write_contract("contract.bin");
  const QelCase with_contract[] = {
      {"contract",
       {"create", "transfer", "-f", alice_hex, "-t", bob_hex, "-a", "2", "-m", "m", "--contract",
        "contract.bin"},
       0,
       "1\n",
       {"created transfer:"}},
  };
  expect_runs(with_contract);
  // With --contract the payload's context id is the finalized id of the contract read from the
  // file.
  EXPECT_EQ(last_payload().context_id(), FinalizedContractExt::id(contract));
  // Memo comes before Contract in the step's metadata, and the contract item holds the file's
  // bytes as encoded.
  EXPECT_EQ(last_items(), (std::vector<std::string>{
                              "qel.sdk.metadata.Memo=0a016d",
                              "qel.sdk.metadata.Contract=" + hex_of(protos::encode(contract))}));

  sandbox.write("empty.bin", "");
  // A lone 0xff byte starts a varint that never ends, which the decoder reports below.
  sandbox.write("broken.bin", "\xff");
  // These fail after the command line has parsed, so they exit 1 rather than the 2 of an option
  // error; --context-id is given before the command word and still conflicts with --contract.
  const QelCase refused[] = {
      {"contract and context id",
       {"--context-id", "0a0b", "create", "transfer", "-f", alice_hex, "-t", bob_hex, "-a", "2",
        "--contract", "contract.bin"},
       1,
       "",
       {"error: Adding a contract to a transfer would override the provided context id"}},
      {"missing contract file",
       {"create", "transfer", "-f", alice_hex, "-t", bob_hex, "-a", "2", "--contract", "none.bin"},
       1,
       "",
       {"error: No such file or directory (os error 2)"}},
      {"not a contract",
       {"create", "transfer", "-f", alice_hex, "-t", bob_hex, "-a", "2", "--contract",
        "broken.bin"},
       1,
       "",
       {"error: failed to decode Protobuf message: invalid varint"}},
  };
  expect_runs(refused);

  // An empty file is an empty contract: its id is the hash of no bytes.
  const QelCase empty[] = {
      {"empty contract",
       {"create", "transfer", "-f", alice_hex, "-t", bob_hex, "-a", "2", "--contract", "empty.bin"},
       0,
       "2\n",
       {"created transfer:"}},
  };
  expect_runs(empty);
  EXPECT_EQ(hex_of(last_payload().context_id()),
            "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  // The empty file decodes to a contract with no fields, whose encoding is empty, so the metadata
  // item has an empty value.
  EXPECT_EQ(last_items(), std::vector<std::string>{"qel.sdk.metadata.Contract="});
}

TEST_P(CreateTransferE2e, RebalanceMovesTheDifferenceEitherWayOrNothing) {
  // Under -r the amount is alice's target balance: going from 100 down to 40 sends the 60
  // difference from alice to bob.
  const QelCase down[] = {
      {"above target",
       {"create", "transfer", "-r", "-f", alice_hex, "-t", bob_hex, "-a", "40"},
       0,
       "1\n",
       {"created transfer:"}},
  };
  expect_runs(down);
  EXPECT_EQ(last_step().from_account_id(), alice);
  EXPECT_EQ(last_step().amount(), 60u);
  EXPECT_EQ(balance(alice), 40u);

  // Alice now holds 40 and the target is 100, so the same 60 goes the other way, from bob back to
  // alice.
  const QelCase up[] = {
      {"below target",
       {"create", "transfer", "--rebalance", "-f", alice_hex, "-t", bob_hex, "-a", "100"},
       0,
       "2\n",
       {"created transfer:"}},
  };
  expect_runs(up);
  EXPECT_EQ(last_step().from_account_id(), bob);
  EXPECT_EQ(last_step().to_account_id(), alice);
  EXPECT_EQ(last_step().amount(), 60u);
  EXPECT_EQ(balance(alice), 100u);

  // At target nothing is sent, and the contract file is never read.
  const QelCase level[] = {
      {"at target",
       {"create", "transfer", "-r", "-f", alice_hex, "-t", bob_hex, "-a", "100", "--contract",
        "none.bin"},
       0,
       "",
       {"current balance is already at target"}},
  };
  // Stdout stays empty because no transaction number is printed when nothing is created.
  const std::size_t before = transaction_count();
  expect_runs(level);
  EXPECT_EQ(transaction_count(), before);
}

TEST_P(CreateTransferE2e, LedgerRefusalIsAnError) {
  // 101 is one more than alice's seeded 100 (the 30-unit transfer elsewhere leaves 70), so the
  // ledger refuses it.
  const ChildResult result =
      qel({"create", "transfer", "-f", alice_hex, "-t", bob_hex, "-a", "101"});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err_lines(), std::vector<std::string>{"error: insufficient balance"});
  // The response still carries the ledger's refusal code, so the transaction was sent and the
  // error shown is the one that came back.
  EXPECT_EQ(last_response().error().code(),
            sdk::transaction::TransactionError::INSUFFICIENT_BALANCE);
}

TEST_P(CreateTransferE2e, OptionErrorsAreUsageErrorsAndSendNothing) {
  // Dropping the first hex digit gives an id of the wrong length.
  const std::string short_id = alice_hex.substr(1);
  // The amount 18446744073709551616 is 2^64, one past the largest 64-bit unsigned value; each case
  // fails while parsing, before any request.
  const UsageCase cases[] = {
      {{"create", "transfer", "-t", bob_hex, "-a", "1"},
       "error: the following required arguments were not provided:"},
      {{"create", "transfer", "-f", short_id, "-t", bob_hex, "-a", "1"},
       "error: invalid value '" + short_id +
           "' for '--from-account <FROM_ACCOUNT>': invalid length for raw ID byte slice"},
      {{"create", "transfer", "-f", alice_hex, "-t", "zz", "-a", "1"},
       "error: invalid value 'zz' for '--to-account <TO_ACCOUNT>': invalid length for raw ID byte "
       "slice"},
      {{"create", "transfer", "-f", alice_hex, "-t", bob_hex, "-a", "1.5"},
       "error: invalid value '1.5' for '--amount <AMOUNT>': invalid digit found in string"},
      {{"create", "transfer", "-f", alice_hex, "-t", bob_hex, "-a", "18446744073709551616"},
       "error: invalid value '18446744073709551616' for '--amount <AMOUNT>': number too large to "
       "fit in target type"},
      {{"create", "transfer", "-f", alice_hex, "-t", bob_hex, "-a", "1", "-m", "a", "-m", "b"},
       "error: the argument '--memo <MEMO>' cannot be used multiple times"},
  };
  expect_usage_errors(cases);
  EXPECT_EQ(transaction_count(), 0u);  // seeding records no transaction
}

}  // namespace
}  // namespace qel::test_support
