// Contract identity and the flat list of what a contract moves.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "codecs/src/hex.h"
#include "protos/src/codec.h"
#include "sdk/src/contract/contract_transfers.h"
#include "sdk/src/format/debug_form.h"
#include "sdk/transaction/transaction.pb.h"
#include "wire_builders.h"

namespace qel {
namespace {

using namespace qel::test_support;
namespace tx = sdk::transaction;

// Stores the encoded transfers as the contract's transaction bytes and adds one endorsement, so
// tests can show that endorsements do not feed into the id.
sdk::metadata::Contract contract_of(const tx::CreateLedgerTransfers& transfers) {
  sdk::metadata::Contract contract;
  contract.set_transactions(protos::encode(transfers));
  contract.add_endorsements()->set_ledger_id("L1");
  return contract;
}

// A default contract has empty transaction bytes, yet its id is still a fixed 32-byte value and
// its transfer list decodes as empty.
TEST(ContractExtTest, EmptyTransactions) {
  sdk::metadata::Contract contract;
  EXPECT_EQ(encode_hex(FinalizedContractExt::id(contract)),
            "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_TRUE(FinalizedContractExt::transfer_info(contract)->empty());
}

// The middle transfer sets only a ledger id and has no transfer body, so it adds no entries. Each
// step becomes one TransferInfo that carries its transfer's ledger id and nonce, ordered by
// transfer and then by step.
TEST(ContractExtTest, StepsInTransferThenStepOrder) {
  tx::CreateLedgerTransfers transfers;
  auto* first = transfers.add_transfers();
  first->set_ledger_id("ledger-a");
  first->set_nonce(7);
  *first->mutable_transfer()->add_transfer_steps() = wire_step("", k_leaf, 1);
  *first->mutable_transfer()->add_transfer_steps() = wire_step(k_leaf, k_leaf_b, 2);
  transfers.add_transfers()->set_ledger_id("no body");
  auto* third = transfers.add_transfers();
  third->set_ledger_id("ledger-b");
  third->set_nonce(8);
  *third->mutable_transfer()->add_transfer_steps() = wire_step("ab", "cd", 3);
  auto infos = FinalizedContractExt::transfer_info(contract_of(transfers));
  ASSERT_TRUE(infos.has_value());
  const std::vector<TransferInfo> want{
      {"ledger-a", HexBytes{""}, HexBytes{k_leaf}, 1, 7},
      {"ledger-a", HexBytes{k_leaf}, HexBytes{k_leaf_b}, 2, 7},
      {"ledger-b", HexBytes{"ab"}, HexBytes{"cd"}, 3, 8},
  };
  EXPECT_EQ(*infos, want);
  // The debug form shows account ids as lists of byte values, so "ab" prints as [97, 98].
  EXPECT_EQ(debug_line(want[2]),
            "TransferInfo { ledger_id: \"ledger-b\", from_account_id: [97, 98], to_account_id: "
            "[99, 100], amount: 3, nonce: 8 }");
}

// Adding an endorsement leaves the id unchanged. Appending bytes to the stored transactions
// changes the id, even though the decoded list is the same.
TEST(ContractExtTest, IdCoversTheStoredBytesOnly) {
  tx::CreateLedgerTransfers transfers;
  transfers.add_transfers()->set_ledger_id("x");
  auto contract = contract_of(transfers);
  auto same_with_more_endorsements = contract;
  same_with_more_endorsements.add_endorsements();
  EXPECT_EQ(FinalizedContractExt::id(contract),
            FinalizedContractExt::id(same_with_more_endorsements));
  // The same record with an unknown field appended decodes alike but is another contract.
  auto reencoded = contract;
  reencoded.mutable_transactions()->append(unhex("f80101"));
  EXPECT_EQ(FinalizedContractExt::transfer_info(reencoded)->size(), 0u);
  EXPECT_NE(FinalizedContractExt::id(contract), FinalizedContractExt::id(reencoded));
  EXPECT_EQ(FinalizedContractExt::id(contract).size(), 32u);
}

// When the transaction bytes fail to decode, transfer_info returns an error, but id still returns
// 32 bytes because it depends only on the stored bytes.
TEST(ContractExtTest, UndecodableTransactionsFailButStillHaveAnId) {
  sdk::metadata::Contract contract;
  contract.set_transactions(unhex("0aff"));
  auto infos = FinalizedContractExt::transfer_info(contract);
  ASSERT_FALSE(infos.has_value());
  EXPECT_EQ(infos.error().to_string().rfind("failed to decode Protobuf message: ", 0), 0u);
  EXPECT_EQ(FinalizedContractExt::id(contract).size(), 32u);
}

}  // namespace
}  // namespace qel
