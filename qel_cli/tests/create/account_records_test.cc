// The create option records as batch files hold them and as dry runs show them, and the
// documents that the account-metadata and account-set records become.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

#include "qel_cli/src/commands/create/account_sets.h"
#include "qel_cli/src/commands/create/accounts.h"
#include "qel_cli/src/commands/create/create.h"
#include "qel_cli/src/commands/create/ledger_accounts.h"
#include "qel_cli/src/commands/create/locks.h"
#include "qel_cli/src/commands/create/transfer.h"
#include "qel_cli/tests/create/batch_reading.h"
#include "sdk/model/model.pb.h"
#include "sdk/src/format/debug_form.h"
#include "codecs/src/uuid.h"

namespace qel::cli {
namespace {

// Both ids have root 1 and no issuance chain. k_leaf also has leaf 3, which the debug form shows
// as [1; 3], while k_root shows as [1].
const std::string k_leaf = AccountId::from_indexes(1, {}, 3)->to_string();
const std::string k_root = AccountId::from_indexes(1, {}, std::nullopt)->to_string();

// Each RefusalCase pairs YAML with the expected read error, and "ok" means the read succeeded.
// Duplicate fields are refused and unknown fields are ignored. A sequence must hold exactly as
// many elements as the struct has fields (9, 4, 7 and 6 here), and too many elements are worded
// differently from too few. decimals is a u32, so 4294967296 (2^32) overflows it. Transfers
// require rebalance and no_commit even though they print false by default.
TEST(CreateRecordsReadTest, RequiredFieldsDuplicatesAndSequences) {
  const RefusalCase metadata[] = {
      {"{}", "ok"},
      {"{name: a, if_not_exists: true, if_not_exists: false}", "duplicate field `if_not_exists`"},
      {"{id: abcd}",
       "UUID parsing failed: invalid length: expected length 32 for simple format, found 4"},
      {"{id: 5}", "invalid type: integer `5`, expected a formatted UUID string"},
      {"[false, null, null]",
       "invalid length 3, expected struct CreateAccountMetadataArgs with 9 elements"},
      {"{other: [1, 2], 3: n}", "ok"},
  };
  expect_read_errors<CreateAccountMetadataArgs>(metadata);
  const RefusalCase sets[] = {
      {"{}", "ok"},
      {"[true, null, []]",
       "invalid length 3, expected struct CreateAccountSetArgs with 4 elements"},
      {"[true, null, [], null, 1]", "invalid length 5, expected 4 elements in sequence"},
      {"{accounts: " + k_leaf + "}",
       "invalid type: string \"" + k_leaf + "\", expected a sequence"},
  };
  expect_read_errors<CreateAccountSetArgs>(sets);
  const RefusalCase ledger_accounts[] = {
      {"{name: a}", "ok"},
      {"{name: a, name: b}", "duplicate field `name`"},
      {"{decimals: 4294967296}", "invalid value: integer `4294967296`, expected u32"},
      {"{parent_account: zzz}", "Odd number of digits"},
  };
  expect_read_errors<CreateLedgerAccountArgs>(ledger_accounts);
  const std::string ends = "from_account: " + k_leaf + ", to_account: " + k_root + ", ";
  const RefusalCase transfers[] = {
      {"{" + ends + "amount: 5, rebalance: false, no_commit: false, memo: null, x: 1}", "ok"},
      {"{" + ends + "amount: 5, no_commit: false}", "missing field `rebalance`"},
      {"{" + ends + "amount: 5, rebalance: false}", "missing field `no_commit`"},
      {"{" + ends + "amount: -5, rebalance: false, no_commit: false}",
       "invalid value: integer `-5`, expected u64"},
      {"[" + k_leaf + ", " + k_root + ", 5, null, null, false]",
       "invalid length 6, expected struct CreateTransferArgs with 7 elements"},
  };
  expect_read_errors<CreateTransferArgs>(transfers);
  const RefusalCase locks[] = {
      {"{lock_id: l, cycle_id: c, account_id: " + k_leaf + ", amount: 1}",
       "missing field `reason`"},
      {"[l, c, " + k_leaf + ", 1, SETTLEMENT, null]", "ok"},
      {"[l, c, " + k_leaf + ", 1, SETTLEMENT]",
       "invalid length 5, expected struct CreateLockArgs with 6 elements"},
  };
  expect_read_errors<CreateLockArgs>(locks);
  EXPECT_EQ(read_error<ReleaseLockArgs>("{release_ref: r}"), "missing field `lock_id`");
  EXPECT_EQ(read_error<RedeemLocksForCycleArgs>("{cycle_id: c}"), "missing field `steps`");
  EXPECT_EQ(read_error<RedeemLocksForCycleArgs>("{cycle_id: c, steps: []}"), "ok");
}

// Fields left out take their defaults, and owner is read from base64 text into raw key bytes.
TEST(CreateRecordsReadTest, ValuesLandInTheirFields) {
  auto account =
      read_yaml<CreateLedgerAccountArgs>("{name: a, frozen: true, decimals: 2, holding_limit: 9}");
  ASSERT_TRUE(account.has_value());
  EXPECT_EQ(account->name, "a");
  EXPECT_TRUE(account->frozen);
  EXPECT_FALSE(account->issuance);
  EXPECT_EQ(account->decimals, 2u);
  EXPECT_EQ(account->holding_limit, 9u);
  EXPECT_FALSE(account->code.has_value());

  auto set = read_yaml<CreateAccountSetArgs>(
      "{id: 67e5504410b1426f9247bb680e5fe0c8, owner: AQI=, accounts: [" + k_leaf + ", " + k_root +
      "]}");
  ASSERT_TRUE(set.has_value());
  EXPECT_EQ(set->id, parse_uuid("67e5504410b1426f9247bb680e5fe0c8").value());
  EXPECT_EQ(set->owner, PublicKey{"\x01\x02"});
  ASSERT_EQ(set->accounts.size(), 2u);
  EXPECT_EQ(set->accounts[1].to_string(), k_root);
}

// The multi-line form indents each field by four spaces and escapes quotes and newlines inside
// strings. Optional values print as Some(...) or None, and account ids print in their bracket
// notation.
TEST(CreateRecordsDebugTest, DryRunsShowTheMultiLineForm) {
  const CreateLockArgs lock{.lock_id = "l\"1",
                            .cycle_id = "c",
                            .account_id = *AccountId::from_str(k_leaf),
                            .amount = 5,
                            .reason = "SETTLEMENT",
                            .settlement_batch_ref = "ref"};
  EXPECT_EQ(debug_pretty(lock),
            "CreateLockArgs {\n"
            "    lock_id: \"l\\\"1\",\n"
            "    cycle_id: \"c\",\n"
            "    account_id: [1; 3],\n"
            "    amount: 5,\n"
            "    reason: \"SETTLEMENT\",\n"
            "    settlement_batch_ref: Some(\n"
            "        \"ref\",\n"
            "    ),\n"
            "}");
  const RedeemLocksForCycleArgs redeem{.cycle_id = "c", .steps = {"a:b"}};
  EXPECT_EQ(
      debug_line(redeem),
      "RedeemLocksForCycleArgs { cycle_id: \"c\", redemption_tx_ref: None, steps: [\"a:b\"] }");
  EXPECT_EQ(debug_pretty(RedeemLocksForCycleArgs{.cycle_id = "c"}),
            "RedeemLocksForCycleArgs {\n    cycle_id: \"c\",\n    redemption_tx_ref: None,\n    "
            "steps: [],\n}");
  const CreateTransferArgs transfer{.from_account = *AccountId::from_str(k_leaf),
                                    .to_account = *AccountId::from_str(k_root),
                                    .amount = 7,
                                    .memo = "m\n"};
  EXPECT_EQ(debug_line(transfer),
            "CreateTransferArgs { from_account: [1; 3], to_account: [1], amount: 7, memo: "
            "Some(\"m\\n\"), contract: None, rebalance: false, no_commit: false }");
  CreateAccountSetArgs set;
  set.id = parse_uuid("67e5504410b1426f9247bb680e5fe0c8").value();
  set.accounts = {*AccountId::from_str(k_root)};
  EXPECT_EQ(debug_line(set),
            "CreateAccountSetArgs { if_not_exists: false, id: "
            "Some(67e55044-10b1-426f-9247-bb680e5fe0c8), "
            "accounts: [[1]], owner: None }");
}

// A Create value holding an args record prints as the variant wrapping that record, as ReleaseLock
// does. The other variants print their fields inline under the variant name.
TEST(CreateRecordsDebugTest, CreateValuesWrapRecordsOrListInlineFields) {
  EXPECT_EQ(debug_pretty(Create(CreateUuid{3})),
            "Uuid {\n    multiple: Some(\n        3,\n    ),\n}");
  EXPECT_EQ(debug_line(Create(CreateKeyPair{std::nullopt, BinFormat::Base64, Algorithm::Ed25519})),
            "KeyPair { file_path: None, format: Base64, algorithm: Ed25519 }");
  EXPECT_EQ(
      debug_pretty(Create(ReleaseLockArgs{.lock_id = "l"})),
      "ReleaseLock(\n    ReleaseLockArgs {\n        lock_id: \"l\",\n        release_ref: None,\n"
      "    },\n)");
}

// An unset owner becomes the signer key passed in, and an unset id becomes a new 16-byte UUID. Its
// version nibble, the high four bits of byte 6, is 4, marking a random UUID. Strings left unset
// stay empty. An account set keeps its accounts in the given order, duplicates included, and an
// empty list stays empty.
TEST(DocumentBuildersTest, DefaultsComeFromTheSignerAndANewId) {
  sdk::model::AccountMetadata only_name =
      CreateAccountMetadataArgs{.name = "n"}.build_from_options("signer-key");
  EXPECT_EQ(only_name.owner(), "signer-key");
  EXPECT_EQ(only_name.name(), "n");
  EXPECT_EQ(only_name.public_name(), "");
  EXPECT_EQ(only_name.issuer_bank_id(), "");
  ASSERT_EQ(only_name.id().size(), 16u);
  EXPECT_EQ(static_cast<unsigned char>(only_name.id()[6]) >> 4, 4);

  const Uuid id = parse_uuid("67e55044-10b1-426f-9247-bb680e5fe0c8").value();
  sdk::model::AccountMetadata given = CreateAccountMetadataArgs{.if_not_exists = true,
                                                                .id = id,
                                                                .owner = PublicKey{"own"},
                                                                .public_name = "p",
                                                                .isin = "i",
                                                                .dti = "d",
                                                                .issuer_bank_id = "b"}
                                          .build_from_options("signer-key");
  EXPECT_EQ(given.id(), std::string(id.begin(), id.end()));
  EXPECT_EQ(given.owner(), "own");
  EXPECT_EQ(given.public_name(), "p");
  EXPECT_EQ(given.isin(), "i");
  EXPECT_EQ(given.dti(), "d");
  EXPECT_EQ(given.issuer_bank_id(), "b");

  const AccountId a = *AccountId::from_str(k_leaf), b = *AccountId::from_str(k_root);
  sdk::model::AccountSet set = CreateAccountSetArgs{.accounts = {a, b, a}}.build_from_options("k");
  EXPECT_EQ(set.owner(), "k");
  ASSERT_EQ(set.accounts_size(), 3);
  EXPECT_EQ(set.accounts(0), a.to_bytes());
  EXPECT_EQ(set.accounts(1), b.to_bytes());
  EXPECT_EQ(set.accounts(2), a.to_bytes());
  EXPECT_EQ(set.id().size(), 16u);
  EXPECT_EQ(CreateAccountSetArgs{}.build_from_options("k").accounts_size(), 0);
}

}  // namespace
}  // namespace qel::cli
