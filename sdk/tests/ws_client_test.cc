// WebSocket observation streams against scripted servers (plain and TLS) and against the test
// ledger's WebSocket face: the URL, the one signed message, items decoded as they are taken,
// and every way a stream ends with what it writes on standard error.

#include <atomic>
#include <future>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>

#include "protos/src/codec.h"
#include "protos/src/service_methods.h"
#include "sdk/src/http/ws_channel.h"
#include "sdk/tests/http_fixture.h"
#include "tests/support/refusing_port.h"
#include "tests/support/scripted_ws_server.h"
#include "tests/support/test_certificates.h"

namespace qel {
namespace {

using test_support::HttpReply;
using test_support::HttpRequest;
using test_support::HttpTestServer;
using test_support::HttpTestServerOptions;
using test_support::WsPeer;
using ScriptedServer = test_support::ScriptedWsServer;

constexpr std::string_view k_spawn_line = "Failed to spawn WebSocket client thread: ";
constexpr std::string_view k_listen_line =
    "Error during listening messages from the WebSocket connection: ";

std::string transactions_with(std::uint64_t tx_id) {
  sdk::FinalizedTransactions message;
  auto* transaction = message.add_transactions();
  transaction->mutable_response()->set_tx_id(tx_id);
  transaction->mutable_request()->mutable_data()->mutable_transfer();
  return protos::encode(message);
}

sdk::RequestEnvelope signed_envelope() {
  auto signed_request = ed25519_signer().sign_request(sdk::ObserveAccountsRequest());
  return signing::to_request_envelope(std::move(*signed_request));
}

Result<sdk::FinalizedTransactions> decode_raw(std::string bytes) {
  auto message = protos::decode<sdk::FinalizedTransactions>(bytes);
  if (!message) return fail(std::move(message.error()));
  return std::move(*message);
}

// Every item of the stream until it ends (bounded), as "tx N" or "error: message".
std::vector<std::string> drain(Stream<sdk::FinalizedTransactions>& stream) {
  std::vector<std::string> items;
  for (int i = 0; i < 100; ++i) {
    auto item = stream.next();
    if (!item) break;
    if (!*item) {
      items.push_back("error: " + item->error().to_string());
    } else {
      items.push_back("tx " + std::to_string((*item)->transactions_size() == 0
                                                 ? 0
                                                 : (*item)->transactions(0).response().tx_id()));
    }
  }
  return items;
}

TEST(WsClientTest, SendsTheEnvelopeToTheTopicAndQueuesEveryBinaryMessage) {
  ScriptedServer server([](WsPeer& peer) {
    peer.write_binary(transactions_with(1));
    peer.write_text("ignored");
    peer.write_binary("\xff\xff");  // no record: an error item, and the stream goes on
    peer.write_binary("");          // an empty record
    peer.write_binary(transactions_with(2));
    peer.close();
  });
  const sdk::RequestEnvelope envelope = signed_envelope();
  std::vector<std::string> items;
  const std::string errors = stderr_of([&] {
    auto stream = WSClient(server.ws_address())
                      .observe_with_request<sdk::FinalizedTransactions>("/accounts", envelope,
                                                                        decode_raw);
    items = drain(stream);
  });
  ASSERT_EQ(items.size(), 4u);
  EXPECT_EQ(items[0], "tx 1");
  EXPECT_TRUE(items[1].starts_with("error: failed to decode Protobuf message")) << items[1];
  EXPECT_EQ(items[2], "tx 0");
  EXPECT_EQ(items[3], "tx 2");
  EXPECT_EQ(errors, "");  // a closing handshake ends the stream quietly

  const HttpRequest upgrade = server.upgrade();
  EXPECT_EQ(upgrade.target, "/ledger/ws/observe//accounts");
  EXPECT_EQ(server.envelope(), protos::encode(envelope));
  // The opening handshake and nothing more: no user agent, no authorization.
  EXPECT_FALSE(upgrade.header("user-agent"));
  EXPECT_FALSE(upgrade.header("authorization"));
}

TEST(WsClientTest, PingsAreAnsweredByTheWebSocketLayer) {
  std::mutex mutex;  // the server's thread writes what the test reads
  std::vector<std::string> pongs;
  ScriptedServer server([&](WsPeer& peer) {
    peer.ping("abc");
    auto received = peer.wait_for_pong(60000);  // the bound only ends a failed test
    std::lock_guard lock(mutex);
    pongs = std::move(received);
  });
  stderr_of([&] {  // the server ends the connection without closing handshake
    auto stream = WSClient(server.ws_address())
                      .observe_with_request<sdk::FinalizedTransactions>(
                          "/metrics", signed_envelope(), decode_raw);
    drain(stream);
  });
  // The layer echoes the ping's payload, as RFC 6455 asks, rather than sending an empty pong.
  std::lock_guard lock(mutex);
  EXPECT_EQ(pongs, std::vector<std::string>{"abc"});
}

TEST(WsClientTest, ConnectionsThatFailEndTheStreamWithAnErrorItem) {
  const test_support::RefusingPort closed;
  HttpTestServer plain_http([](const HttpRequest&) { return HttpReply{404, "no"}; });
  const auto certificates = test_support::make_test_certificates();
  HttpTestServerOptions tls;
  tls.tls = test_support::TlsIdentity{certificates.server_cert_pem, certificates.server_key_pem};
  ScriptedServer untrusted_tls([](WsPeer& peer) { peer.close(); }, tls);

  struct Case {
    const char* name;
    std::string uri;
  };
  const Case cases[] = {
      {"refused", "ws://127.0.0.1:" + std::to_string(closed.port()) + "/"},
      {"no such name", "ws://no-such-host.invalid:80/"},
      {"handshake declined", "ws://127.0.0.1:" + std::to_string(plain_http.port()) + "/"},
      {"TLS peer not trusted", untrusted_tls.ws_address()},
      {"unsupported scheme", "http://127.0.0.1:1/"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> items;
    const std::string errors = stderr_of([&] {
      auto stream = WSClient(c.uri).observe_with_request<sdk::FinalizedTransactions>(
          "/accounts", signed_envelope(), decode_raw);
      items = drain(stream);
    });
    ASSERT_EQ(items.size(), 1u);
    EXPECT_TRUE(items[0].starts_with("error: ")) << items[0];
    // One line, the message of the error item.
    EXPECT_EQ(errors, std::string(k_spawn_line) + items[0].substr(7) + "\n");
  }
}

// A connection that was made and then broke writes the listening line only.
TEST(WsClientTest, AResetWhileListeningWritesOneLine) {
  ScriptedServer server([](WsPeer& peer) {
    peer.write_binary(transactions_with(1));
    peer.reset();
  });
  std::vector<std::string> items;
  const std::string errors = stderr_of([&] {
    auto stream = WSClient(server.ws_address())
                      .observe_with_request<sdk::FinalizedTransactions>(
                          "/transfers", signed_envelope(), decode_raw);
    items = drain(stream);
  });
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0], "tx 1");
  EXPECT_TRUE(items[1].starts_with("error: IO error: ")) << items[1];
  EXPECT_TRUE(errors.starts_with(k_listen_line)) << errors;
  EXPECT_EQ(errors.find('\n'), errors.size() - 1) << errors;
}

// While the consumer holds, the producer fills the queue (by count, or by bytes unless it is
// empty) and waits; each take lets exactly one more payload in, and every payload comes out in
// order.
TEST(WsClientTest, TheQueueHoldsBackItsProducerWhileFull) {
  struct Case {
    const char* name;
    std::size_t max_payloads, max_bytes, payload_size;
    int most_queued;  // what the bounds let wait at once
  };
  const Case cases[] = {
      {"by count", 4, 1 << 20, 3, 4},
      {"by bytes", 100, 10, 4, 2},
      {"larger than the byte bound: one at a time", 100, 10, 50, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WsChannel channel(c.max_payloads, c.max_bytes);
    constexpr int k_count = 20;
    std::atomic<int> pushed = 0;
    // Payload i is its number padded to the case's size.
    auto payload = [&](int i) {
      std::string text = std::to_string(i);
      return text + std::string(c.payload_size - text.size(), '.');
    };
    std::thread producer([&] {
      for (int i = 0; i < k_count; ++i) {
        if (!channel.push(payload(i))) break;
        ++pushed;
      }
      channel.finish();
    });
    int taken = 0;
    for (; taken < 3; ++taken) {
      EXPECT_TRUE(channel.wait_until_producer_waits());
      EXPECT_EQ(pushed.load(), c.most_queued + taken);
      auto element = channel.take();
      ASSERT_TRUE(element);
      EXPECT_EQ(std::get<std::string>(*element), payload(taken));
    }
    while (auto element = channel.take()) {
      EXPECT_EQ(std::get<std::string>(*element), payload(taken));
      ++taken;
    }
    producer.join();
    EXPECT_EQ(taken, k_count);
  }

  // A producer waiting for room is let go when the consumer leaves.
  WsChannel full(1, 1 << 20);
  ASSERT_TRUE(full.push("first"));
  bool second_queued = true;
  std::thread producer([&] {
    second_queued = full.push("second");
    full.finish();
  });
  EXPECT_TRUE(full.wait_until_producer_waits());
  full.drop_consumer();
  producer.join();
  EXPECT_FALSE(second_queued);
}

TEST(WsClientTest, WssWithTheExtraRoot) {
  const auto certificates = test_support::make_test_certificates();
  HttpTestServerOptions tls;
  tls.tls = test_support::TlsIdentity{certificates.server_cert_pem, certificates.server_key_pem};
  ScriptedServer server([](WsPeer& peer) {
    peer.write_binary(transactions_with(5));
    peer.close();
  }, tls);
  auto client = WSClient::new_with_ca_cert(server.ws_address(), certificates.ca_pem);
  ASSERT_TRUE(client) << client.error().to_string();
  auto stream = client->observe_with_request<sdk::FinalizedTransactions>(
      "/accounts", signed_envelope(), decode_raw);
  EXPECT_EQ(drain(stream), std::vector<std::string>{"tx 5"});

  auto broken = WSClient::new_with_ca_cert(server.ws_address(), "not a certificate");
  ASSERT_FALSE(broken);
  EXPECT_EQ(broken.error().kind(), QelError::Kind::WsError);
}

// The client outlives the stream here: with it gone too, the reader would be stopped at once.
TEST(WsClientTest, ADroppedStreamEndsItsReaderAtTheNextMessage) {
  std::promise<void> dropped;
  std::promise<bool> reader_gone;
  ScriptedServer server([&](WsPeer& peer) {
    peer.write_binary(transactions_with(1));
    // Once the client has dropped its stream, one more message ends its reader, which leaves
    // without a closing handshake: the connection just ends. (The bound only ends a failed
    // test.)
    dropped.get_future().wait_for(std::chrono::seconds(60));
    peer.write_binary(transactions_with(2));
    reader_gone.set_value(!peer.read().has_value());
  });
  const WSClient client(server.ws_address());
  const std::string errors = stderr_of([&] {
    bool first_arrived = false;
    {
      auto stream = client.observe_with_request<sdk::FinalizedTransactions>(
          "/accounts", signed_envelope(), decode_raw);
      auto first = stream.next();
      first_arrived = first && *first;
    }
    // Only once the stream is gone: a message that came before would be queued, and the reader
    // would read on. Before any ASSERT, which would leave the server waiting.
    dropped.set_value();
    ASSERT_TRUE(first_arrived);
    auto gone = reader_gone.get_future();
    ASSERT_EQ(gone.wait_for(std::chrono::seconds(60)), std::future_status::ready);
    EXPECT_TRUE(gone.get());
  });
  EXPECT_EQ(errors, "");
}

// A client and its streams that go while the server is silent end their reader's connection,
// quietly, instead of leaving the reader waiting.
TEST(WsClientTest, AClientGoneWithItsStreamsEndsItsReaders) {
  std::promise<bool> reader_gone;
  ScriptedServer server([&](WsPeer& peer) {
    peer.write_binary(transactions_with(1));
    reader_gone.set_value(!peer.read().has_value());
  });
  const std::string errors = stderr_of([&] {
    auto stream = WSClient(server.ws_address())
                      .observe_with_request<sdk::FinalizedTransactions>(
                          "/accounts", signed_envelope(), decode_raw);
    auto first = stream.next();
    ASSERT_TRUE(first && *first);
  });
  EXPECT_TRUE(reader_gone.get_future().get());
  EXPECT_EQ(errors, "");
}

TEST(WsClientTest, PlainWsLeavesTheTlsConnectorUnused) {
  const auto certificates = test_support::make_test_certificates();
  ScriptedServer plain([](WsPeer& peer) {
    peer.write_binary(transactions_with(4));
    peer.close();
  });
  auto client = WSClient::new_with_ca_cert(plain.ws_address(), certificates.ca_pem);
  ASSERT_TRUE(client);
  auto stream = client->observe_with_request<sdk::FinalizedTransactions>(
      "/accounts", signed_envelope(), decode_raw);
  EXPECT_EQ(drain(stream), std::vector<std::string>{"tx 4"});
}

// The HTTP client's own item decoders, over one scripted connection each.
TEST(WsClientTest, ObservationItemsAreDecodedAndConvertedWhenTaken) {
  sdk::FinalizedTransactions unconvertible;
  unconvertible.add_transactions();  // no request: no transfer can be made of it
  ScriptedServer server([&](WsPeer& peer) {
    peer.write_binary("");
    peer.write_binary("\xff\xff");
    peer.write_binary(protos::encode(unconvertible));
    peer.write_binary(transactions_with(3));
    peer.close();
  });
  auto client = HttpClient::new_("http://127.0.0.1:1/", WSClient(server.ws_address()),
                                 HttpTransport::new_(), ed25519_signer());
  auto transfers = client->observe_transfers(AccountFilter<>());
  ASSERT_TRUE(transfers);
  std::vector<std::string> items;
  while (auto item = transfers->next()) {
    items.push_back(*item ? std::to_string((*item)->size()) + " transfers"
                          : "error: " + item->error().debug_string().substr(0, 9));
  }
  EXPECT_EQ(items, (std::vector<std::string>{"0 transfers", "error: Decoding(",
                                             "error: InvalidTr", "1 transfers"}));

  auto metrics = client->observe_metrics(AccountFilter<>());
  ASSERT_TRUE(metrics);
  auto zero = metrics->next();
  ASSERT_TRUE(zero && *zero);
  EXPECT_EQ(protos::encode(**zero), "");  // every count 0
}

class HttpObservationsTest : public HttpLedgerFixture {};

TEST_F(HttpObservationsTest, LedgerStreamsTheSignedObservation) {
  seed_root_and_alice(100);
  ASSERT_TRUE(http->transfer(one_step_transfer(root, alice, 30), ""));

  const AccountId id = *AccountId::try_from_be_slice(alice);
  auto transfers = http->observe_transfers(AccountFilter<>().involves(id).starting_from(1));
  ASSERT_TRUE(transfers) << transfers.error().to_string();
  auto item = transfers->next();
  ASSERT_TRUE(item && *item) << (item ? item->error().to_string() : "ended");
  ASSERT_EQ((*item)->size(), 1u);
  EXPECT_EQ((**item)[0].tx_id, 1u);

  auto metrics = http->observe_metrics(AccountFilter<>().starting_from(1));
  ASSERT_TRUE(metrics);
  auto counted = metrics->next();
  ASSERT_TRUE(counted && *counted) << (counted ? counted->error().to_string() : "ended");
  EXPECT_EQ((*counted)->transfer_count(), 1u);

  // The raw transfer stream is the same request on the same topic; only its items differ.
  auto raw = http->observe_transactions(AccountFilter<>().involves(id).starting_from(1));
  ASSERT_TRUE(raw);
  auto message = raw->next();
  ASSERT_TRUE(message && *message);
  EXPECT_EQ((*message)->transactions(0).response().tx_id(), 1u);
  const auto observed = calls_of(protos::k_query_observe_transfers);
  ASSERT_EQ(observed.size(), 2u);
  EXPECT_EQ(envelope_of(observed[0]).payload(), envelope_of(observed[1]).payload());

  std::vector<std::string> targets;
  for (const auto& request : ledger.http_requests()) {
    if (request.target.starts_with("/ledger/ws/")) targets.push_back(request.target);
  }
  EXPECT_EQ(targets, (std::vector<std::string>{"/ledger/ws/observe//transfers",
                                               "/ledger/ws/observe//metrics",
                                               "/ledger/ws/observe//transfers"}));
}

}  // namespace
}  // namespace qel
