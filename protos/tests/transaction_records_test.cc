/*
 * Pins the protobuf wire bytes of the transaction records. Each WireCase pairs a record built
 * through record<T> with the hex it must encode to, and expect_wire checks it. decode_hex and
 * decode read hex back to test presence, oneof choice, merging, skipped field numbers and decode
 * errors, including the error context. Spaces in the hex strings only group bytes, since from_hex
 * of a spaced string compares equal to the encoding. A tag is the field number times eight plus
 * the wire type: 0a is field 1 length-delimited, 10 is field 2 varint, 21 is field 4 fixed64.
 * Two-byte tags are varints, so aa01 is 170, field 21.
 */
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "protos/src/codec.h"
#include "protos/tests/wire_case.h"
#include "sdk/transaction/transaction.pb.h"
#include "tests/support/hex_bytes.h"

namespace qel::protos {
namespace {

using namespace sdk::transaction;
using test_support::decode_hex;
using test_support::expect_wire;
using qel::test_support::from_hex;
using test_support::record;
using qel::test_support::to_hex;
using test_support::WireCase;
using Context = std::vector<std::pair<std::string, std::string>>;

// Two 16-byte ids whose hex spellings follow, so expected strings can splice an id in as hex.
const std::string k_a(16, '\x11');
const std::string k_b(16, '\x22');
constexpr const char* k_a_hex = "11111111111111111111111111111111";
constexpr const char* k_b_hex = "22222222222222222222222222222222";

// Only joins the pieces. The result is still hex text, and it keeps any spaces the pieces contain.
std::string hex(std::initializer_list<std::string_view> parts) {
  std::string out;
  for (auto part : parts) out += part;
  return out;
}

// Builds one commit tier. A tier with both values zero still gets written as an empty entry when
// added to a repeated field.
CommitThreshold tier(std::uint64_t min_amount, std::uint32_t min_commits) {
  CommitThreshold out;
  out.set_min_amount(min_amount);
  out.set_min_commits(min_commits);
  return out;
}

TEST(TransactionWire, AccountRecords) {
  // Tag 0a and length 10, which is 16, then the id. frozen=false is the proto3 default, so it adds
  // nothing.
  const std::string unfreeze = hex({"0a10", k_a_hex});
  const std::string freeze = hex({"0a10", k_a_hex, "1001"});
  // Fields 1 to 8 in ascending order: parent_id, issuance, frozen, instrument, balance_limit,
  // issuance_limit, min_commits, then two commit_thresholds entries, the second one empty.
  const std::string create =
      hex({"0a10", k_a_hex, "1001 1801 2205 0a03555344 2805 3006 3803 4205 08e807 1002 4200"});
  const WireCase k_cases[] = {
      {"unfreeze is the account id alone",
       record<SetFreezeState>([&](SetFreezeState& r) { r.set_account_id(k_a); }), unfreeze},
      {"freeze",
       record<SetFreezeState>([&](SetFreezeState& r) {
         r.set_account_id(k_a);
         r.set_frozen(true);
       }),
       freeze},
      {"min commits back to default and tiers cleared",
       record<SetMinCommits>([&](SetMinCommits& r) { r.set_account_id(k_a); }), unfreeze},
      {"tier in SetMinCommits",
       record<SetMinCommits>([](SetMinCommits& r) { *r.add_commit_thresholds() = tier(1000, 2); }),
       "1a05 08e807 1002"},
      {"zero tier is still written",
       record<SetMinCommits>([](SetMinCommits& r) { r.add_commit_thresholds(); }), "1a00"},
      {"create account in field order",
       record<CreateLedgerAccount>([&](CreateLedgerAccount& r) {
         *r.add_commit_thresholds() = tier(1000, 2);
         // An empty tier is not skipped. It is written as 4200, the last bytes of the expected
         // encoding.
         r.add_commit_thresholds();
         // The setters run in reverse field order, yet the bytes must still come out ascending by
         // field number.
         r.set_min_commits(3);
         r.set_issuance_limit(6);
         r.set_balance_limit(5);
         r.mutable_instrument()->set_code("USD");
         r.set_frozen(true);
         r.set_issuance(true);
         r.set_parent_id(k_a);
       }),
       create},
      {"create account with an empty instrument",
       record<CreateLedgerAccount>([](CreateLedgerAccount& r) { r.mutable_instrument(); }), "2200"},
      {"create account without instrument", record<CreateLedgerAccount>([](auto&) {}), ""},
      {"set instrument is flat, one number higher",
       record<SetInstrument>([](SetInstrument& r) {
         // SetInstrument uses account_id 1, code 2, decimal_places 3, description 4 and
         // display_code 5, so the expected bytes list them in that order.
         r.set_display_code("e");
         r.set_description("d");
         r.set_decimal_places(2);
         r.set_code("c");
         r.set_account_id("\xaa");
       }),
       "0a01aa 120163 1802 220164 2a0165"},
      {"balance limit",
       record<SetBalanceLimit>([](SetBalanceLimit& r) {
         r.set_account_id("\xaa");
         // balance_limit is field 2 as a varint. SetIssuanceLimit below produces identical bytes,
         // so the two records cannot be told apart by their encoding alone.
         r.set_balance_limit(9);
       }),
       "0a01aa 1009"},
      {"issuance limit has the same shape",
       record<SetIssuanceLimit>([](SetIssuanceLimit& r) {
         r.set_account_id("\xaa");
         r.set_issuance_limit(9);
       }),
       "0a01aa 1009"},
      {"display code",
       record<SetDisplayCode>([](SetDisplayCode& r) { r.set_display_code("X"); }), "120158"},
  };
  // Each case checks the encoding against its expected hex.
  for (const auto& c : k_cases) expect_wire(c);
}

TEST(TransactionWire, IndexedAccountKeepsAbsenceAndSkipsFieldTwo) {
  // Field 2 with five bytes is skipped on decode. 2064 is field 4 with value 100, the balance. The
  // fields issuance and instrument stay absent rather than defaulted.
  const auto bare = decode_hex<IndexedAccount>("0a01aa 1205 0102030405 2064");
  EXPECT_EQ(bare.id(), "\xaa");
  EXPECT_EQ(bare.balance(), 100u);
  EXPECT_FALSE(bare.has_issuance());
  EXPECT_FALSE(bare.has_instrument());
  // 1a00 and 3200 are empty fields 3 and 6, which still mark issuance and instrument as present.
  // 58 is field 11, a varint, for min_commits. 62 is field 12, twice, for the tiers, the second
  // having min_amount 1 and min_commits 2.
  const auto full = decode_hex<IndexedAccount>("1a00 3200 5801 6200 6204 08011002");
  EXPECT_TRUE(full.has_issuance());
  EXPECT_TRUE(full.has_instrument());
  EXPECT_EQ(full.min_commits(), 1u);
  ASSERT_EQ(full.commit_thresholds_size(), 2);
  EXPECT_EQ(full.commit_thresholds(1).min_commits(), 2u);
}

TEST(TransactionWire, ActionRecordsAndTheTargetChoice) {
  // name is field 1, from_account field 3, target field 4 with length 18 (2 + 16) wrapping
  // account_id, and payload field 5.
  const std::string one_account =
      hex({"0a03706179 1a10", k_a_hex, "2212 0a10", k_b_hex, "2a0101"});
  const WireCase k_cases[] = {
      {"invocation without target",
       record<InvokeAction>([](InvokeAction& r) { r.set_name("a"); }), "0a0161"},
      {"target without member",
       record<InvokeAction>([](InvokeAction& r) { r.mutable_target(); }), "2200"},
      {"any account",
       record<InvokeAction>([](InvokeAction& r) { r.mutable_target()->mutable_any_account(); }),
       "2202 1200"},
      {"one account",
       record<InvokeAction>([&](InvokeAction& r) {
         r.set_payload("\x01");
         r.mutable_target()->set_account_id(k_b);
         r.set_from_account(k_a);
         r.set_name("pay");
       }),
       one_account},
      {"empty account id is still a member",
       record<Target>([](Target& r) { r.set_account_id(""); }), "0a00"},
      {"action numbers differ from the invocation",
       record<Action>([](Action& r) {
         // Action numbers run tx_id 1, name 2, context_id 3, from_account 4, target 5, payload 6.
         // The empty target is still written as 2a00.
         r.set_payload("\x02");
         r.mutable_target();
         r.set_from_account("\xbb");
         r.set_context_id("\xcc");
         r.set_name("n");
         r.set_tx_id(9);
       }),
       "0809 12016e 1a01cc 2201bb 2a00 320102"},
      {"no actions", record<Actions>([](auto&) {}), ""},
  };
  for (const auto& c : k_cases) expect_wire(c);
}

TEST(TransactionWire, TargetLastMemberWinsAndEmptyMergeKeepsChoice) {
  // When both oneof members appear, the one later on the wire is kept.
  EXPECT_TRUE(decode_hex<Target>("1200 0a01aa").has_account_id());
  EXPECT_TRUE(decode_hex<Target>("0a01aa 1200").has_any_account());
  // An unknown varint inside any_account is ignored, and the member stays chosen.
  EXPECT_TRUE(decode_hex<Target>("1202 0801").has_any_account());
  // Field 3 is not a member of the choice, so nothing gets selected.
  EXPECT_EQ(decode_hex<Target>("1801").target_case(), Target::TARGET_NOT_SET);
  // A second, empty target keeps the first one's member.
  const auto merged = decode_hex<InvokeAction>("2202 1200 2200");
  EXPECT_TRUE(merged.target().has_any_account());
  // Action's target is field 5. The second occurrence merges into the first and switches its
  // member to account_id.
  const auto replaced = decode_hex<Action>("2a02 1200 2a03 0a01aa");
  EXPECT_EQ(replaced.target().account_id(), "\xaa");
  // Field 2 of an invocation is not used and is skipped.
  EXPECT_EQ(to_hex(encode(decode_hex<InvokeAction>("1201ff 0a0161"))), "0a0161");

  // 0801 gives account_id a varint where length-delimited bytes are needed, so decoding fails. The
  // context lists the innermost message first, each with the field being read.
  const auto wrong = decode<InvokeAction>(from_hex("2202 0801"));
  ASSERT_FALSE(wrong);
  EXPECT_EQ(wrong.error().context, (Context{{"Target", "target"}, {"InvokeAction", "target"}}));
}

TEST(TransactionWire, TokenAndLockRecords) {
  // RedeemToken's account_id is field 2. With no token set, field 1 is absent.
  const std::string account_alone = hex({"1210", k_a_hex});
  const WireCase k_cases[] = {
      {"redeemable data without inputs",
       record<RedeemableToken::Data>([](RedeemableToken::Data& r) { r.set_currency("USD"); }),
       "2203555344"},
      {"zero input is still written",
       record<RedeemableToken::Data>([](RedeemableToken::Data& r) { r.add_inputs(); }), "1a00"},
      {"redeem without token", record<RedeemToken>([&](RedeemToken& r) { r.set_account_id(k_a); }),
       account_alone},
      {"redeem with an empty token",
       record<RedeemToken>([](RedeemToken& r) { r.mutable_token(); }), "0a00"},
      {"lock without reason", record<CreateLock>([](CreateLock& r) { r.set_amount(5); }), "2005"},
      {"lock with the usual reason",
       record<CreateLock>([](CreateLock& r) { r.set_reason("SETTLEMENT"); }),
       "2a0a 534554544c454d454e54"},
      {"release", record<ReleaseLock>([](ReleaseLock& r) {
         // lock_id is field 1 and release_ref field 2, written in that order whatever the setter
         // order.
         r.set_release_ref("r");
         r.set_lock_id("\x01");
       }),
       "0a0101 120172"},
      {"redeem locks",
       record<RedeemLocksForCycle>([](RedeemLocksForCycle& r) {
         // Steps are field 4, each with amount at its field 4. The second, empty step still
         // appears as 2200.
         r.add_steps()->set_amount(3);
         r.add_steps();
         r.set_redemption_tx_ref("t");
         r.set_cycle_id("\x01");
       }),
       "0a0101 1a0174 2202 2003 2200"},
      {"lock document defaults", record<LockDocument>([](LockDocument& r) {
         // Setting ACTIVE writes nothing, which shows it is the enum's zero value.
         r.set_status(ACTIVE);
       }),
       ""},
      {"cycle status", record<SettlementCycle>([](SettlementCycle& r) {
         // status is field 3. CASH_SETTLED is written as 2.
         r.set_status(CASH_SETTLED);
       }),
       "1802"},
  };
  for (const auto& c : k_cases) expect_wire(c);

  // RedeemLocksForCycle does not use field 2, so its bytes are dropped and only cycle_id is
  // encoded again.
  EXPECT_EQ(to_hex(encode(decode_hex<RedeemLocksForCycle>("0a01aa 1201bb"))), "0a01aa");
  // Empty input decodes to a record in which neither message field is present.
  const auto empty_file = decode_hex<OfflineToken>("");
  EXPECT_FALSE(empty_file.has_data());
  EXPECT_FALSE(empty_file.has_signature());
  // status is read from field 5 as the number 7 and returned as is.
  EXPECT_EQ(decode_hex<LockDocument>("2807").status(), 7);
}

TEST(TransactionWire, PayloadExampleIsFiftySixBytes) {
  TransactionRequestPayload payload;
  payload.set_nonce(258);
  payload.set_timestamp(1'700'000'000'000'000);
  auto* step = payload.mutable_data()->mutable_transfer()->add_transfer_steps();
  step->set_from_account_id(k_a);
  step->set_to_account_id(k_b);
  // Expected size: nonce 3 bytes (08 8202 for 258), timestamp 9 (tag plus an eight-byte varint),
  // data tag and length 2, and data 42 (2a). That gives 3 + 9 + 2 + 42 = 56.
  step->set_amount(100);
  const std::string want = hex({"088202 1080 80f9c0c1c48203 322a 5228 0a26 0a10", k_a_hex, "1210",
                                k_b_hex, "2064"});
  EXPECT_EQ(to_hex(encode(payload)), to_hex(from_hex(want)));
  EXPECT_EQ(encode(payload).size(), 56u);

  // context_id is field 5 (tag 2a), so it lands between the timestamp and data, not at the end.
  payload.set_context_id(k_b);
  EXPECT_EQ(to_hex(encode(payload)),
            to_hex(from_hex(hex({"088202 1080 80f9c0c1c48203 2a10", k_b_hex,
                                 "322a 5228 0a26 0a10", k_a_hex, "1210", k_b_hex, "2064"}))));
}

TEST(TransactionWire, PayloadPresenceAndKinds) {
  const WireCase k_cases[] = {
      {"empty payload", record<TransactionRequestPayload>([](auto&) {}), ""},
      {"data without kind",
       record<TransactionRequestPayload>([](TransactionRequestPayload& r) { r.mutable_data(); }),
       "3200"},
      {"transfer without steps",
       record<TransactionData>([](TransactionData& r) { r.mutable_transfer(); }), "5200"},
      {"initiate without steps",
       record<TransactionData>([](TransactionData& r) { r.mutable_initiate_transfer(); }),
       "aa0100"},
      {"accepting commit",
       record<TransactionData>([](TransactionData& r) {
         // commit_transfer is field 22 (b201) and pending_tx_id its field 1. new_state is not
         // written, so the accepting state is 0.
         r.mutable_commit_transfer()->set_pending_tx_id(5);
       }),
       "b201020805"},
      {"rejecting commit",
       record<TransactionData>([](TransactionData& r) {
         r.mutable_commit_transfer()->set_pending_tx_id(5);
         // REJECTED is written as 1 in field 2.
         r.mutable_commit_transfer()->set_new_state(CommitTransfer::REJECTED);
       }),
       "b20104 0805 1001"},
      {"accepting commit of 0",
       record<TransactionData>([](TransactionData& r) { r.mutable_commit_transfer(); }), "b20100"},
      {"unnamed commit state stays",
       record<CommitTransfer>([](CommitTransfer& r) {
         // A state number without a name is kept and written like any other value.
         r.set_new_state(static_cast<CommitTransfer::TransferState>(7));
       }),
       "1007"},
      {"document operations", record<TransactionData>([](TransactionData& r) {
         // document_operations is field 16 (8201 = 130). create_token is field 100 (a206) and
         // redeem_locks_for_cycle field 104 (c206).
         r.mutable_document_operations();
       }),
       "820100"},
      {"create token", record<TransactionData>([](TransactionData& r) { r.mutable_create_token(); }),
       "a20600"},
      {"redeem locks",
       record<TransactionData>([](TransactionData& r) { r.mutable_redeem_locks_for_cycle(); }),
       "c20600"},
      {"step with metadata in order",
       record<TransferStep>([](TransferStep& r) {
         // amount is field 4 and metadata field 7, so amount is written first. Inside each entry,
         // type_url is field 1 and value field 2.
         r.add_metadata()->set_type_url("a");
         auto* second = r.add_metadata();
         second->set_type_url("b");
         second->set_value("\x01");
         r.set_amount(1);
       }),
       "2001 3a03 0a0161 3a06 0a0162 120101"},
  };
  // Each case checks the encoding against its expected hex.
  for (const auto& c : k_cases) expect_wire(c);
}

TEST(TransactionWire, TransactionDataChoiceDecoding) {
  // 6a is field 13 and ca06 is field 105, neither a member of the choice. Both are skipped, and
  // the choice stays unset.
  EXPECT_EQ(decode_hex<TransactionData>("6a00 ca0600").data_case(), TransactionData::DATA_NOT_SET);
  // Field 12 (62) is skipped, and the transfer after it is still chosen.
  EXPECT_TRUE(decode_hex<TransactionData>("6203 0a01aa 5200").has_transfer());

  // The same member twice is merged, so the second transfer's step is appended and two steps
  // result.
  const auto twice = decode_hex<TransactionData>("5204 0a02 2001 5204 0a02 2002");
  ASSERT_EQ(twice.transfer().transfer_steps_size(), 2);
  EXPECT_EQ(twice.transfer().transfer_steps(1).amount(), 2u);

  // Switching to another member discards the first member's contents. Only initiate_transfer's own
  // step, with amount 2, survives.
  const auto switched = decode_hex<TransactionData>("5204 0a02 2001 aa0104 0a02 2002");
  ASSERT_TRUE(switched.has_initiate_transfer());
  ASSERT_EQ(switched.initiate_transfer().transfer_steps_size(), 1);
  EXPECT_EQ(switched.initiate_transfer().transfer_steps(0).amount(), 2u);

  // Step numbers 3, 5 and 6 and payload numbers 3 and 4 are not used.
  const auto skipped = decode_hex<TransactionRequestPayload>("1801 2002 3206 5204 0a02 1801");
  // Payload fields 3 and 4 and step field 3 are all dropped. What is left is data, wrapping a
  // transfer, wrapping one empty step.
  EXPECT_EQ(to_hex(encode(skipped)), "320452020a00");

  // 5000 gives transfer a varint where a message is needed, so decoding fails. The context goes
  // from TransactionData out to the payload.
  const auto wrong = decode<TransactionRequestPayload>(from_hex("3202 5000"));
  ASSERT_FALSE(wrong);
  EXPECT_EQ(wrong.error().context,
            (Context{{"TransactionData", "data"}, {"TransactionRequestPayload", "data"}}));
}

TEST(TransactionWire, ResponsesAndFinalizedTransfers) {
  const WireCase k_cases[] = {
      {"response writes 3 before 4",
       record<TransactionResponse>([](TransactionResponse& r) {
         // tx_id is field 1, account_created field 3 and timestamp field 4. The timestamp is
         // fixed64 (tag 21) followed by eight little-endian bytes.
         r.set_timestamp(1'700'000'000'000'000);
         r.set_account_created("\xaa");
         r.set_tx_id(1);
       }),
       "0801 1a01aa 21 00401e18240a0600"},
      {"accepted transfer has no state",
       record<FinalizedTransfer>([](FinalizedTransfer& r) {
         r.set_timestamp(1'700'000'000'000'000);
         // ACCEPTED writes nothing, so it is the zero state. Only the timestamp remains, here
         // field 5 (tag 29).
         r.set_state(FinalizedTransfer::ACCEPTED);
       }),
       "29 00401e18240a0600"},
      {"pending transfer with error",
       record<FinalizedTransfer>([](FinalizedTransfer& r) {
         // PENDING is 2 in field 7 (3802). The empty error (field 3) and the empty step (field 4)
         // are still written.
         r.set_state(FinalizedTransfer::PENDING);
         r.mutable_error();
         r.add_transfer_steps();
       }),
       "1a00 2200 3802"},
      {"no transfers", record<FinalizedTransfers>([](auto&) {}), ""},
  };
  for (const auto& c : k_cases) expect_wire(c);

  // Field 6 is skipped, and state 9 is returned as the raw number.
  EXPECT_EQ(decode_hex<FinalizedTransfer>("3809 3201ff").state(), 9);
  // 2001 sends the timestamp as a varint, but field 4 is fixed64. The context therefore names only
  // the outer record.
  const auto wrong = decode<TransactionResponse>(from_hex("2001"));
  ASSERT_FALSE(wrong);
  EXPECT_EQ(wrong.error().context, (Context{{"TransactionResponse", "timestamp"}}));
}

}  // namespace
}  // namespace qel::protos
