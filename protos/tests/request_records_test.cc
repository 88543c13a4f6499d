/*
 * Checks the encoding of API request records and directory records against hex. The cases cover
 * signed envelopes and batches, requests that carry just an id or a transaction number, list
 * requests with filters and pages, transaction ranges and observation starts. Decoding cases show
 * how oneof members, undefined fields and wrong wire types are handled, and a fault names the
 * chain of records from the inner one out.
 */
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "directory/api.pb.h"
#include "protos/src/codec.h"
#include "protos/tests/wire_case.h"
#include "sdk/api.pb.h"
#include "tests/support/hex_bytes.h"

namespace qel::protos {
namespace {

using namespace sdk;
using test_support::decode_hex;
using test_support::expect_wire;
using qel::test_support::from_hex;
using test_support::record;
using qel::test_support::to_hex;
using test_support::WireCase;
using Context = std::vector<std::pair<std::string, std::string>>;

// Sixteen bytes, so each single-id request writes length 10 (hex) after its key.
const std::string k_id(16, '\x5a');

TEST(RequestWire, EnvelopeAndBatch) {
  const WireCase k_cases[] = {
      {"empty envelope", record<RequestEnvelope>([](auto&) {}), ""},
      {"signature alone, all defaults",
       record<RequestEnvelope>([](RequestEnvelope& r) { r.mutable_signature(); }), "1a00"},
      {"signed envelope",
       record<RequestEnvelope>([](RequestEnvelope& r) {
         // Inside the signature, public_key (2), signature (3) and algorithm (4, ED25519 is 1)
         // come out by number, and the whole signature follows payload (field 2) under key 1a.
         r.mutable_signature()->set_algorithm(transaction::Signature::ED25519);
         r.mutable_signature()->set_signature("\x02");
         r.mutable_signature()->set_public_key("\x01");
         r.set_payload("\x08\x05");
       }),
       "12020805 1a08 120101 1a0102 2001"},
      {"P-256 signature has no algorithm field",
       record<transaction::Signature>([](transaction::Signature& r) {
         // The algorithm is left at its default, so no algorithm bytes appear.
         r.set_public_key("k");
         r.set_signature("s");
       }),
       "12016b 1a0173"},
      {"batch of envelopes in order",
       record<BulkTransactions>([](BulkTransactions& r) {
         // The second envelope is empty but is still written in its place as 0a00.
         r.add_transactions()->set_payload("\x01");
         r.add_transactions();
       }),
       "0a03 120101 0a00"},
  };
  for (const auto& c : k_cases) expect_wire(c);
}

TEST(RequestWire, SingleIdRequestsShareTheirBytes) {
  // Every request type here keeps its id in field 1 as bytes, so all of them give the same hex.
  const std::string want = "0a10" + to_hex(k_id);
  EXPECT_EQ(to_hex(encode([&] { GetRoleRequest r; r.set_id(k_id); return r; }())), want);
  EXPECT_EQ(to_hex(encode([&] { GetBankRequest r; r.set_id(k_id); return r; }())), want);
  EXPECT_EQ(to_hex(encode([&] { GetAccountSetRequest r; r.set_id(k_id); return r; }())), want);
  EXPECT_EQ(to_hex(encode([&] { GetRoleBindingRequest r; r.set_id(k_id); return r; }())), want);
  EXPECT_EQ(to_hex(encode([&] { transaction::GetAccountRequest r; r.set_id(k_id); return r; }())),
            want);
  // With no id set, nothing is written.
  EXPECT_EQ(to_hex(encode(GetRoleRequest())), "");

  // 300 as a varint is ac 02: the low seven bits with the high bit set, then 300 shifted right by
  // seven, which is 2.
  EXPECT_EQ(to_hex(encode([] { transaction::GetTransferRequest r; r.set_tx_id(300); return r; }())),
            "08ac02");
  EXPECT_EQ(to_hex(encode([] { transaction::GetActionRequest r; r.set_tx_id(300); return r; }())),
            "08ac02");
  EXPECT_EQ(to_hex(encode([] { TxId r; r.set_tx_id(300); return r; }())), "08ac02");
  EXPECT_EQ(to_hex(encode(transaction::GetTransferRequest())), "");
}

TEST(RequestWire, ListsFiltersAndPages) {
  const WireCase k_cases[] = {
      {"empty name filter is written",
       record<ListAccountSetsRequest>([](ListAccountSetsRequest& r) { r.set_name(""); }), "1200"},
      {"no filter, no page", record<ListAccountSetsRequest>([](auto&) {}), ""},
      {"present empty page",
       record<ListAccountSetsRequest>([](ListAccountSetsRequest& r) { r.mutable_page(); }),
       "2200"},
      {"isin before page",
       record<ListAccountMetadataRequest>([](ListAccountMetadataRequest& r) {
         // The page is field 4 but comes after the isin filter (field 5), since this record
         // declares page last and the bytes follow that order.
         r.mutable_page()->set_limit(20);
         r.set_isin("X");
       }),
       "2a0158 22020814"},
      {"issuer bank before page",
       record<ListAccountMetadataRequest>([](ListAccountMetadataRequest& r) {
         // The same holds for issuer_bank_id (field 7, key 3a), which comes before the page.
         r.mutable_page()->set_last_id("\x01");
         r.set_issuer_bank_id("b");
       }),
       "3a0162 2203 120101"},
      {"role bindings by labels",
       record<ListRoleBindingsRequest>([](ListRoleBindingsRequest& r) {
         (*r.mutable_labels()->mutable_value())["k"] = "v";
         // Labels (field 4) wrap the map in a further record, so the entry sits two levels down as
         // 0a06 inside 2208, and the page here is field 5.
         r.mutable_page()->set_limit(1);
       }),
       "2208 0a06 0a016b 120176 2a02 0801"},
      {"roles by instance id",
       record<ListRolesRequest>([](ListRolesRequest& r) { r.set_instance_id("\x01"); }),
       "120101"},
      {"banks without page", record<ListBanksRequest>([](auto&) {}), ""},
      {"banks with page",
       record<ListBanksRequest>([](ListBanksRequest& r) { r.mutable_page()->set_limit(20); }),
       "0a02 0814"},
  };
  // An empty name filter still appears as 1200, while an untouched request writes nothing.
  for (const auto& c : k_cases) expect_wire(c);

  // A next request with two filter members keeps the one read last.
  const auto next = decode_hex<ListAccountSetsResponse>("1206 120161 0a01aa");
  EXPECT_EQ(next.next_request().owner(), "\xaa");
  // Field 2 of the bank list answer is not defined and is skipped.
  EXPECT_EQ(decode_hex<ListBanksResponse>("1201ff 0a00").banks_size(), 1);

  // The inner request sends 2801, field 5 as a varint, where the page is a record; the error names
  // page first, then next_request.
  const auto wrong = decode<ListRolesResponse>(from_hex("1202 2801"));
  ASSERT_FALSE(wrong);
  EXPECT_EQ(wrong.error().context, (Context{{"ListRolesRequest", "page"},
                                            {"ListRolesResponse", "next_request"}}));
}

TEST(RequestWire, RangesAndObservations) {
  const WireCase k_cases[] = {
      {"packed tx ids",
       record<ListTransactionsRequest>([](ListTransactionsRequest& r) {
         // Repeated numbers are packed under one key (32, field 6) with a shared length of 3, one
         // byte per small value.
         r.add_tx_ids(1);
         r.add_tx_ids(2);
         r.add_tx_ids(3);
       }),
       "3203 010203"},
      {"range in order",
       record<ListTransactionsRequest>([](ListTransactionsRequest& r) {
         // Setters are scrambled, but the bytes follow field numbers from context_id (1) to tx_ids
         // (6); 300 needs two bytes, so the packed length is 02.
         r.add_tx_ids(300);
         r.set_max_tx_id(5);
         r.set_min_tx_id(4);
         r.set_limit(3);
         r.set_context_id("\x01");
       }),
       "0a0101 1803 2004 2805 3202 ac02"},
      {"grouping",
       record<GroupTransactionsRequest>([](GroupTransactionsRequest& r) {
         // Output order is account_id (1), limit_groups (2), min_tx_id (3), then max_tx_id (4).
         r.set_max_tx_id(4);
         r.set_min_tx_id(3);
         r.set_limit_groups(2);
         r.set_account_id("\x01");
       }),
       "0a0101 1002 1803 2004"},
      {"accepted transfers carry no state",
       record<transaction::ListTransferRequest>([](transaction::ListTransferRequest& r) {
         // ACCEPTED is the zero state, so only the account id is written.
         r.set_account_id("\x01");
         r.set_state(transaction::FinalizedTransfer::ACCEPTED);
       }),
       "0a0101"},
      {"transfers in any state",
       record<transaction::ListTransferRequest>([](transaction::ListTransferRequest& r) {
         // The unspecified state is 4 and is written as 4004, and the empty context_id still
         // appears as 1200.
         r.set_state(transaction::FinalizedTransfer::TRANSFER_STATE_UNSPECIFIED);
         r.set_include_child_accounts(true);
         r.set_context_id("");
       }),
       "1200 2801 4004"},
      {"actions by name and account",
       record<transaction::ListActionsRequest>([](transaction::ListActionsRequest& r) {
         // Name (1) and account_id (2) are both written, then max_tx_id at field 6.
         r.set_max_tx_id(6);
         r.set_account_id("\x01");
         r.set_name("n");
       }),
       "0a016e 120101 3006"},
      {"observe from transaction 0",
       record<ObserveAccountsRequest>([](ObserveAccountsRequest& r) {
         // An empty starting_from is still written as 0a00, and so is the empty involved account,
         // as 1200.
         r.mutable_starting_from();
         r.add_involved_accounts("");
       }),
       "0a00 1200"},
      {"observe without start",
       record<ObserveAccountsRequest>([](ObserveAccountsRequest& r) {
         r.add_involved_accounts("\x01");
       }),
       "120101"},
      {"observe actions",
       record<ObserveActionsRequest>([](ObserveActionsRequest& r) {
         // starting_from (1) holds tx_id 7, then come name (2) and the account (3).
         r.add_involves_accounts("\x01");
         r.set_name("n");
         r.mutable_starting_from()->set_tx_id(7);
       }),
       "0a02 0807 12016e 1a0101"},
      {"observe resources",
       record<ObserveResourcesRequest>([](ObserveResourcesRequest& r) {
         // collection (2) carries the five bytes of roles, then comes the empty start (3).
         r.mutable_starting_from();
         r.set_collection("roles");
       }),
       "1205 726f6c6573 1a00"},
  };
  for (const auto& c : k_cases) expect_wire(c);

  // An empty input reads as zero in all four counters.
  const auto metrics = decode_hex<TransactionMetrics>("");
  EXPECT_EQ(metrics.transfer_volume() + metrics.transfer_count() + metrics.transfer_errors() +
                metrics.accounts_created(),
            0u);
}

TEST(DirectoryWire, Records) {
  const WireCase k_cases[] = {
      {"handle alias has no type field",
       record<directory::Alias>([](directory::Alias& r) {
         // HANDLE is the zero type, so only the handle is written.
         r.set_alias_type(directory::Alias::HANDLE);
         r.set_handle("h");
       }),
       "0a0168"},
      {"alias in field order",
       record<directory::Alias>([](directory::Alias& r) {
         // PHONE goes last as 5002 (field 10), after handle (1), display_name (2), account_set_id
         // (5) and the operator (8).
         r.set_alias_type(directory::Alias::PHONE);
         r.set_operator_("o");
         r.set_account_set_id("\x01");
         r.set_display_name("d");
         r.set_handle("h");
       }),
       "0a0168 120164 2a0101 42016f 5002"},
      {"first page of a search",
       record<directory::SearchAliasesRequest>([](directory::SearchAliasesRequest& r) {
         // Output order is handle_prefix (1), page_size 20 (2), then subject (5).
         r.set_subject("s");
         r.set_page_size(20);
         r.set_handle_prefix("a");
       }),
       "0a0161 1014 2a0173"},
      {"image url with an empty mime type",
       record<directory::CreateImageUrlRequest>([](directory::CreateImageUrlRequest& r) {
         // mime_type is optional, so an empty one is still written; leaving it unset writes
         // nothing.
         r.set_mime_type("");
       }),
       "0a00"},
      {"image url without mime type", record<directory::CreateImageUrlRequest>([](auto&) {}), ""},
      {"object url answer",
       record<directory::ObjectUrlResponse>([](directory::ObjectUrlResponse& r) {
         r.set_url("u");
         r.set_object_id("i");
         r.set_presigned_url("p");
       }),
       "0a0170 120169 1a0175"},
  };
  for (const auto& c : k_cases) expect_wire(c);

  // Reserved and unused numbers arriving on input are skipped.
  const auto ledger = decode_hex<directory::Ledger>("0a016f 2001 2a0178 1a0179 120175");
  // Fields 1 and 2 remain, and field 2 moves back behind field 1 though it arrived last.
  EXPECT_EQ(to_hex(encode(ledger)), "0a016f120175");
  // Empty input leaves the optional mime type unset.
  EXPECT_FALSE(decode_hex<directory::CreateImageUrlRequest>("").has_mime_type());
}

}  // namespace
}  // namespace qel::protos
