// The HTTP ledger client against the test ledger's HTTP face: the exact requests (GETs carrying
// signed envelopes, bare lookups, POSTs), the same answers as over gRPC, the signer rules, and
// transactions refused inside a successful reply.

#include <set>

#include <gtest/gtest.h>

#include "protos/src/codec.h"
#include "protos/src/insert.h"
#include "sdk/tests/http_fixture.h"
#include "sdk/tests/page_request_cases.h"

namespace qel {
namespace {

namespace tx = sdk::transaction;

std::set<std::string> header_names(const test_support::HttpRequest& request) {
  std::set<std::string> names;
  // Only the header names are kept, as a set, so the checks ignore header order and values.
  for (const auto& [name, value] : request.headers) names.insert(name);
  return names;
}

class HttpClientTest : public HttpLedgerFixture {
 protected:
  // root gets a balance of 1000 and alice starts empty.
  void SetUp() override { seed_root_and_alice(1000); }

  static tx::CreateTransfer transfer(const std::string& from, const std::string& to,
                                     std::uint64_t amount) {
    return one_step_transfer(from, to, amount);
  }
  static AccountId id(const std::string& bytes) { return *AccountId::try_from_be_slice(bytes); }
};

TEST_F(HttpClientTest, SignedReadIsAGetCarryingTheEnvelopeAndItsLengthOnly) {
  auto account = http->get_account(id(alice));
  ASSERT_TRUE(account) << account.error().to_string();
  EXPECT_EQ(account->id, id(alice));

  const auto requests = http_requests_of("indexed-account");
  ASSERT_EQ(requests.size(), 1u);
  const auto& request = requests[0];
  EXPECT_EQ(request.method, "GET");
  // Nothing of curl's own beyond what HTTP/1.1 needs: no accept, content type or expect.
  EXPECT_EQ(header_names(request), (std::set<std::string>{"content-length", "host"}));
  // The signed envelope travels as the body of a GET, and content-length must match its exact
  // size.
  EXPECT_EQ(request.header("content-length"), std::to_string(request.body.size()));
  auto envelope = protos::decode<sdk::RequestEnvelope>(request.body);
  ASSERT_TRUE(envelope);
  EXPECT_TRUE(is_verified(*envelope));
  tx::GetAccountRequest sent;
  sent.set_id(alice);
  EXPECT_EQ(envelope->payload(), protos::encode(sent));
}

TEST_F(HttpClientTest, UnsignedLookupsSendNeitherBodyNorLength) {
  auto height = http->get_block_height();
  ASSERT_TRUE(height) << height.error().to_string();
  EXPECT_EQ(*height, 0u);
  auto key = http->get_offline_key();
  ASSERT_TRUE(key);
  EXPECT_EQ(*key, ledger.offline_public_key());
  // get_block_height reads chain-info and get_offline_key reads offline-key. Neither is signed, so
  // only the host header goes out and the body is empty.
  for (const char* resource : {"chain-info", "offline-key"}) {
    SCOPED_TRACE(resource);
    const auto requests = http_requests_of(resource);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(header_names(requests[0]), std::set<std::string>{"host"});
    EXPECT_EQ(requests[0].body, "");
  }
}

TEST_F(HttpClientTest, ReadsAnswerAsOverGrpc) {
  ASSERT_TRUE(http->transfer(transfer(root, alice, 30), ""));
  ASSERT_TRUE(http->transfer(transfer(root, alice, 12), ""));
  auto filter = [&] { return TxnFilter<TransferFilter>::by_account(id(alice)); };

  // Comparing encoded bytes checks that both transports return the same messages, not just
  // equal-looking fields.
  EXPECT_EQ(protos::encode(*http->get_indexed_account(id(alice))),
            protos::encode(*client->get_indexed_account(id(alice))));
  // Transfer 2 is the second of the two transfers made above.
  EXPECT_EQ(protos::encode(*http->get_raw_transfer(2)), protos::encode(*client->get_raw_transfer(2)));
  EXPECT_EQ(protos::encode(*http->list_raw_transfers(filter())),
            protos::encode(*client->list_raw_transfers(filter())));
  EXPECT_EQ(protos::encode(*http->get_raw_account_info(alice)),
            protos::encode(*client->get_raw_account_info(alice)));
  EXPECT_EQ(http->get_enhanced_transfers(filter())->size(), 2u);
  EXPECT_EQ(*http->get_block_height(), *client->get_block_height());

  // A refusal of the ledger is a status over gRPC and a reply status over HTTP.
  auto missing = http->get_raw_transfer(99);
  ASSERT_FALSE(missing);
  const auto* error = missing.error().get_if<HttpError>();
  ASSERT_NE(error, nullptr) << missing.error().debug_string();
  EXPECT_EQ(error->status, 404);
  EXPECT_EQ(missing.error().get_message(),
            "HTTP status client error (404 Not Found) for url (" + ledger.http_address() +
                "ledger/api/v1/transfer)");
}

TEST_F(HttpClientTest, WithoutSignerSignedOperationsFailBeforeSending) {
  auto anonymous = connect_http(std::nullopt);
  // Each result is mapped to Result<void> so results of different types fit in one vector.
  const std::vector<std::pair<const char*, Result<void>>> refused = {
      {"get_account", anonymous->get_account(id(alice)).map([](auto&&) {})},
      {"get_transfer", anonymous->get_raw_transfer(1).map([](auto&&) {})},
      {"list_banks", anonymous->list_banks({}).map([](auto&&) {})},
      {"list_account_sets", anonymous->list_account_sets(PageBuilder(NameOrOwnerFilter{NameOrOwnerFilter::Name{"x"}})).map([](auto&&) {})},
      // The signer decides before a filter the request cannot carry is refused.
      {"list_account_sets by isin", anonymous->list_account_sets(PageBuilder(NameOrOwnerFilter{NameOrOwnerFilter::Isin{"x"}})).map([](auto&&) {})},
      {"list_accounts", anonymous->list_accounts(PageBuilder(NameOrOwnerFilter{NameOrOwnerFilter::Name{"x"}})).map([](auto&&) {})},
      {"observe_accounts", anonymous->observe_accounts({}).map([](auto&&) {})},
      {"transfer", anonymous->transfer(transfer(root, alice, 1), "").map([](auto&&) {})},
  };
  for (const auto& [name, result] : refused) {
    SCOPED_TRACE(name);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().get_message(), "Signer required");
  }
  // The ledger recorded no HTTP request, so every refusal happened in the client before sending.
  EXPECT_TRUE(ledger.http_requests().empty());

  // Submissions of envelopes signed elsewhere and the bare lookups need no signer.
  auto signed_elsewhere = client->signed_transaction([&] {
    tx::TransactionData data;
    *data.mutable_transfer() = transfer(root, alice, 5);
    return data;
  }(), "");
  ASSERT_TRUE(signed_elsewhere);
  auto response =
      anonymous->create_transaction(signing::to_request_envelope(std::move(*signed_elsewhere)));
  ASSERT_TRUE(response) << response.error().to_string();
  EXPECT_EQ(response->tx_id(), 1u);
  EXPECT_TRUE(anonymous->bulk_create_transactions({}));
  EXPECT_TRUE(anonymous->get_block_height());
}

TEST_F(HttpClientTest, TransactionsArePostsAndRefusalsComeInsideTheReply) {
  // alice holds nothing, so the ledger refuses inside a successful HTTP reply, and the client
  // turns that into a TransactionError.
  auto refused = http->transfer(transfer(alice, root, 5000), "");
  ASSERT_FALSE(refused);
  const auto* error = refused.error().get_if<tx::TransactionError>();
  ASSERT_NE(error, nullptr) << refused.error().debug_string();
  EXPECT_EQ(error->code(), tx::TransactionError::INSUFFICIENT_BALANCE);

  const auto posts = http_requests_of("transaction");
  ASSERT_EQ(posts.size(), 1u);
  EXPECT_EQ(posts[0].method, "POST");
  EXPECT_EQ(header_names(posts[0]), (std::set<std::string>{"content-length", "host"}));
  EXPECT_TRUE(is_verified(*protos::decode<sdk::RequestEnvelope>(posts[0].body)));

  // An empty bulk is an empty POST; each answer comes back unjudged.
  auto empty = http->bulk_create_transactions({});
  ASSERT_TRUE(empty) << empty.error().to_string();
  EXPECT_EQ(empty->responses_size(), 0);
  const auto bulk = http_requests_of("bulk-transactions");
  ASSERT_EQ(bulk.size(), 1u);
  EXPECT_EQ(bulk[0].method, "POST");
  EXPECT_EQ(bulk[0].body, "");
  EXPECT_EQ(bulk[0].header("content-length"), "0");
}

TEST_F(HttpClientTest, ListBuildersBecomeTheirRequests) {
  for (const PageRequestCase& c : page_request_cases()) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(http->list_banks(c.page));
    // Requests accumulate across cases, so back() picks the request made for the current case.
    auto envelope = protos::decode<sdk::RequestEnvelope>(http_requests_of("banks").back().body);
    ASSERT_TRUE(envelope);
    EXPECT_EQ(envelope->payload(), c.payload);
  }
}

}  // namespace
}  // namespace qel
