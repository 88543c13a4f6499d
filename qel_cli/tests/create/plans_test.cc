// The pure plans of the create subcommands: accounts, transfers and lock transactions.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "protos/src/codec.h"
#include "qel_cli/tests/create/leaf_accounts.h"
#include "qel_cli/src/commands/create/account_plan.h"
#include "qel_cli/src/commands/create/locks.h"
#include "qel_cli/src/commands/create/transfer_plan.h"
#include "sdk/src/contract/contract_transfers.h"
#include "sdk/src/format/debug_form.h"
#include "codecs/src/hex.h"
#include "sdk/transaction/transaction.pb.h"

namespace qel::cli {
namespace {

using sdk::transaction::CreateLedgerAccount;

// A root account id: from_indexes is given just the index, an empty list and nullopt, and the
// result is dereferenced directly.
AccountId root(std::uint64_t index) { return *AccountId::from_indexes(index, {}, std::nullopt); }
using test_accounts::leaf;

// One build_account case. A non-empty error selects the failure branch of the loop, and wire is
// then ignored; an empty error means the plan must build and print exactly as wire.
struct AccountCase {
  const char* name;
  CreateLedgerAccountArgs args;
  std::string wire;   // ShortDebugString of the CreateLedgerAccount, when it builds
  std::string error;  // the message, when it does not
};

TEST(BuildAccountTest, RootNeedsCodeThenDecimalsChildTakesNoInstrument) {
  // Root index 2 is the parent of the child cases, so parent_bytes below is the parent_id field
  // those cases must print first.
  const AccountId parent = root(2);
  // ShortDebugString writes the parent's 16 id bytes as octal escapes: a 2 followed by fifteen
  // zeros, matching root(2).
  const std::string parent_bytes =
      "parent_id: "
      "\"\\002\\000\\000\\000\\000\\000\\000\\000\\000\\000\\000\\000\\000\\000\\000\\000\"";
  // The code is checked before the decimals, so "nothing" and "decimals alone" both report the
  // code. decimal_places 0 and false flags are proto3 defaults and are not printed. display_code
  // falls back to the code. holding_limit lands in balance_limit. A child prints no instrument
  // even when the instrument options are given.
  const AccountCase cases[] = {
      {"nothing", {}, "", "Instrument code missing"},
      {"code alone", {.code = "USD"}, "", "Instrument decimals missing"},
      {"decimals alone", {.decimals = 2}, "", "Instrument code missing"},
      {"root with defaults",
       {.code = "USD", .decimals = 2},
       "instrument { code: \"USD\" decimal_places: 2 display_code: \"USD\" }",
       ""},
      {"root with every instrument option",
       {.code = "USD", .decimals = 2, .description = "Dollar", .display_code = "usd-1"},
       "instrument { code: \"USD\" decimal_places: 2 description: \"Dollar\" display_code: "
       "\"usd-1\" }",
       ""},
      {"root flags and limits",
       {.frozen = true,
        .issuance = true,
        .code = "EUR",
        .decimals = 0,
        .holding_limit = 7,
        .issuance_limit = 9},
       "issuance: true frozen: true instrument { code: \"EUR\" display_code: \"EUR\" } "
       "balance_limit: 7 issuance_limit: 9",
       ""},
      {"child ignores the instrument options",
       {.parent_account = parent, .code = "USD", .decimals = 2, .display_code = "x"},
       parent_bytes,
       ""},
      {"child with flags and a holding limit",
       {.parent_account = parent, .frozen = true, .issuance = true, .holding_limit = 1000},
       parent_bytes + " issuance: true frozen: true balance_limit: 1000",
       ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Every case uses the same context id, which the plan must carry through unchanged.
    auto plan = build_account(c.args, "ctx");
    if (!c.error.empty()) {
      ASSERT_FALSE(plan.has_value());
      EXPECT_EQ(plan.error().to_string(), c.error);
      continue;
    }
    // The streamed error text shows the reason when a case that should build does not.
    ASSERT_TRUE(plan.has_value()) << plan.error().to_string();
    EXPECT_EQ(plan->context_id, "ctx");
    // The builder is moved into the conversion, so the plan is not read again after this line.
    EXPECT_EQ(to_create_ledger_account(std::move(plan->builder)).ShortDebugString(), c.wire);
  }
}

// Parent, frozen and holding_limit alone do not count as metadata; setting the owner is enough to
// flip has_metadata.
TEST(LedgerAccountArgsTest, MetadataFieldsAloneMakeTheMetadataRecord) {
  CreateLedgerAccountArgs args{.parent_account = root(1), .frozen = true, .holding_limit = 5};
  EXPECT_FALSE(args.has_metadata());
  args.owner = PublicKey{"key"};
  EXPECT_TRUE(args.has_metadata());
  args.name = "n";
  args.issuer_bank_id = "bank";
  // The metadata args take only owner, name and issuer_bank_id from the account args. The debug
  // form prints the owner key as the decimal values of its three bytes, and every other field as
  // None.
  const CreateAccountMetadataArgs metadata = args.to_metadata_args();
  EXPECT_EQ(debug_line(metadata),
            "CreateAccountMetadataArgs { if_not_exists: false, id: None, owner: "
            "Some(PublicKey([107, 101, 121])), name: Some(\"n\"), public_name: None, "
            "profile_image_url: None, isin: None, dti: None, issuer_bank_id: Some(\"bank\") }");
}

// A contract with the given transactions text and one endorsement, used so its encoding and id are
// not empty.
sdk::metadata::Contract contract_of(std::string transactions) {
  sdk::metadata::Contract contract;
  contract.set_transactions(std::move(transactions));
  contract.add_endorsements()->set_ledger_id("ledger-1");
  return contract;
}

// The items of the plan's one step as "type_url=hex(value)".
std::vector<std::string> items_of(const TransferPlan& plan) {
  std::vector<std::string> items;
  // at(0) throws on a plan with no steps, so the test fails instead of reading out of range.
  for (const auto& item : plan.request.builder.steps.at(0).metadata) {
    // An empty value hex-encodes to nothing, leaving just "type_url=".
    items.push_back(item.type_url() + "=" + encode_hex(item.value()));
  }
  return items;
}

TEST(BuildTransferPlanTest, OneStepWithMemoThenContract) {
  const AccountId from = leaf(1), to = leaf(2);
  // The arguments are from, to, amount, memo, contract, context id and no_commit. Without a memo
  // or contract the one step has no metadata, and the context id stays empty.
  auto plain = build_transfer_plan(from, to, 5, std::nullopt, std::nullopt, "", false);
  ASSERT_TRUE(plain.has_value());
  ASSERT_EQ(plain->request.builder.steps.size(), 1u);
  const StepBuilder& step = plain->request.builder.steps[0];
  EXPECT_EQ(step.from, from);
  EXPECT_EQ(step.to, to);
  EXPECT_EQ(step.amount, 5u);
  EXPECT_TRUE(step.metadata.empty());
  EXPECT_EQ(plain->request.context_id, "");
  EXPECT_FALSE(plain->no_commit);

  // Nothing is checked that the ledger judges: zero amounts and one account on both ends pass.
  auto odd = build_transfer_plan(from, from, 0, std::nullopt, std::nullopt, "run-ctx", true);
  ASSERT_TRUE(odd.has_value());
  EXPECT_EQ(odd->request.context_id, "run-ctx");
  EXPECT_TRUE(odd->no_commit);

  // An empty memo string is still a memo: one Memo item is added, and its encoding is empty.
  auto empty_memo = build_transfer_plan(from, to, 5, std::string(), std::nullopt, "", false);
  ASSERT_TRUE(empty_memo.has_value());
  EXPECT_EQ(items_of(*empty_memo), std::vector<std::string>{"qel.sdk.metadata.Memo="});

  const std::string long_memo(200, 'm');
  // At 200 bytes the length prefix needs two varint bytes (200 encodes as 0xC8 0x01), which is
  // what the expected hex shows before the memo's own hex.
  auto memo = build_transfer_plan(from, to, 5, long_memo, std::nullopt, "", false);
  ASSERT_TRUE(memo.has_value());
  EXPECT_EQ(items_of(*memo),
            std::vector<std::string>{"qel.sdk.metadata.Memo=0ac801" + encode_hex(long_memo)});
}

TEST(BuildTransferPlanTest, ContractGivesTheContextIdAndComesAfterTheMemo) {
  const AccountId from = leaf(1), to = leaf(2);
  const sdk::metadata::Contract contract = contract_of("txs");
  const std::string contract_hex = encode_hex(protos::encode(contract));

  // A memo and a contract together give two items, memo first. The contract's id becomes the
  // context id because none was given.
  auto both = build_transfer_plan(from, to, 5, std::string("hi"), contract, "", false);
  ASSERT_TRUE(both.has_value());
  EXPECT_EQ(both->request.context_id, FinalizedContractExt::id(contract));
  // The contract id is 32 bytes long.
  EXPECT_EQ(both->request.context_id.size(), 32u);
  EXPECT_EQ(items_of(*both),
            (std::vector<std::string>{"qel.sdk.metadata.Memo=0a026869",
                                      "qel.sdk.metadata.Contract=" + contract_hex}));

  // An empty contract is a contract: its id is the hash of no bytes.
  auto empty = build_transfer_plan(from, to, 5, std::nullopt, sdk::metadata::Contract(), "", false);
  ASSERT_TRUE(empty.has_value());
  EXPECT_EQ(encode_hex(empty->request.context_id),
            "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(items_of(*empty), std::vector<std::string>{"qel.sdk.metadata.Contract="});

  // A contract together with a non-empty context id is refused. The empty context id above did not
  // clash.
  auto clash = build_transfer_plan(from, to, 5, std::nullopt, contract, "x", false);
  ASSERT_FALSE(clash.has_value());
  EXPECT_EQ(clash.error().to_string(),
            "Adding a contract to a transfer would override the provided context id");
}

TEST(LockBuildersTest, FillEveryFieldFromTheOptions) {
  const AccountId account = leaf(4);
  // The lock id is trimmed of spaces, and a "0x" cycle id is decoded from hex. The account is
  // stored as its bytes, and a missing settlement_batch_ref becomes the empty string.
  auto lock = build_create_lock({.lock_id = " lock-7 ",
                                 .cycle_id = "0x0102",
                                 .account_id = account,
                                 .amount = 9,
                                 .reason = "SETTLEMENT",
                                 .settlement_batch_ref = std::nullopt});
  ASSERT_TRUE(lock.has_value()) << lock.error().to_string();
  EXPECT_EQ(lock->lock_id(), "lock-7");
  EXPECT_EQ(lock->cycle_id(), std::string("\x01\x02"));
  EXPECT_EQ(lock->account_id(), account.to_bytes());
  EXPECT_EQ(lock->amount(), 9u);
  EXPECT_EQ(lock->reason(), "SETTLEMENT");
  EXPECT_EQ(lock->settlement_batch_ref(), "");

  // The "b64:" prefix makes the lock id base64. release_ref keeps its spaces, unlike the lock id.
  auto release = build_release_lock({.lock_id = "b64:AQID", .release_ref = " why "});
  ASSERT_TRUE(release.has_value());
  EXPECT_EQ(release->lock_id(), std::string("\x01\x02\x03"));
  EXPECT_EQ(release->release_ref(), " why ");

  // The string forms of a holder and an issuance account are used in the
  // "<lock_id>:<holder>:<issuance>:<amount>" step texts.
  const std::string h = leaf(3).to_string(), i = root(1).to_string();
  auto redeem = build_redeem_locks_for_cycle(
      {.cycle_id = "c1",
       .redemption_tx_ref = "tx",
       .steps = {"a:" + h + ":" + i + ":1", "b:" + h + ":" + i + ":2"}});
  ASSERT_TRUE(redeem.has_value()) << redeem.error().to_string();
  EXPECT_EQ(redeem->cycle_id(), "c1");
  EXPECT_EQ(redeem->redemption_tx_ref(), "tx");
  ASSERT_EQ(redeem->steps_size(), 2);
  EXPECT_EQ(redeem->steps(0).lock_id(), "a");
  EXPECT_EQ(redeem->steps(1).amount(), 2u);

  // Steps are optional: a cycle id alone builds a redemption with zero steps.
  auto no_steps = build_redeem_locks_for_cycle({.cycle_id = "c1"});
  ASSERT_TRUE(no_steps.has_value());
  EXPECT_EQ(no_steps->steps_size(), 0);
}

// The checks run in a fixed order, and each case shows which check fails first.
TEST(LockBuildersTest, FirstBadConversionWinsInTheirOrder) {
  const std::string h = leaf(3).to_string(), i = root(1).to_string();
  // Both ids are blank, but the lock id is checked first. Whitespace trims to empty.
  EXPECT_EQ(build_create_lock({.lock_id = " ", .cycle_id = " "}).error().to_string(),
            "lock_id cannot be empty");
  // Three hex digits after "0x" are refused as an odd count.
  EXPECT_EQ(build_create_lock({.lock_id = "l", .cycle_id = "0x1"}).error().to_string(),
            "cycle_id hex value must have an even number of characters");
  // A tab alone also trims to an empty lock id.
  EXPECT_EQ(build_release_lock({.lock_id = "\t"}).error().to_string(), "lock_id cannot be empty");
  // Steps come before the cycle id, and the first bad step stops the rest.
  EXPECT_EQ(
      build_redeem_locks_for_cycle({.cycle_id = "", .steps = {"a:b", "c"}}).error().to_string(),
      "invalid --step 'a:b': expected "
      "'<lock_id>:<holder_account_id>:<issuance_account_id>:<amount>'");
  // Once every step parses, the empty cycle id is finally reported.
  EXPECT_EQ(build_redeem_locks_for_cycle({.cycle_id = "", .steps = {"a:" + h + ":" + i + ":1"}})
                .error()
                .to_string(),
            "cycle_id cannot be empty");
}

}  // namespace
}  // namespace qel::cli
