// The HTTP client's transport against scripted servers: reply statuses and bodies, failures to
// connect, endpoints with a path, TLS with an extra root, and the account listing's reads in
// flight together.

#include <atomic>
#include <condition_variable>
#include <mutex>

#include <gtest/gtest.h>

#include "protos/src/codec.h"
#include "sdk/tests/connect_count.h"
#include "sdk/tests/http_fixture.h"
#include "tests/support/h2_test_server.h"
#include "tests/support/refusing_port.h"
#include "tests/support/test_certificates.h"

namespace qel {
namespace {

using test_support::HttpReply;
using test_support::HttpRequest;
using test_support::HttpTestServer;

std::shared_ptr<HttpClient> client_of(const std::string& endpoint,
                                      std::shared_ptr<HttpTransport> http = HttpTransport::new_()) {
  return HttpClient::new_(endpoint, WSClient("ws://127.0.0.1:1/"), std::move(http),
                          ed25519_signer());
}

std::string chain_info(std::uint64_t height) {
  sdk::ChainInfo info;
  info.set_block_height(height);
  return protos::encode(info);
}

TEST(HttpTransportTest, ReplyStatusesAndBodies) {
  struct Case {
    const char* name;
    HttpReply reply;
    std::string want;  // the height, or the error's message
  };
  const Case cases[] = {
      {"404 with a well-formed record", {404, chain_info(7)}, "HTTP status client error (404 Not Found)"},
      {"500", {500, chain_info(7)}, "HTTP status server error (500 Internal Server Error)"},
      {"599, no reason known", {599, ""}, "HTTP status server error (599)"},
      {"200 and a record", {200, chain_info(7)}, "7"},
      {"200 and no body: every field at its default", {200, ""}, "0"},
      {"204", {204, ""}, "0"},
      {"301", {.status = 301, .headers = {{"Location", "/elsewhere"}}},
       "HTTP status redirection (301 Moved Permanently)"},
      {"302", {.status = 302, .headers = {{"Location", "/elsewhere"}}},
       "HTTP status redirection (302 Found)"},
      {"307", {307, ""}, "HTTP status redirection (307 Temporary Redirect)"},
      {"a body that is no record", {200, "\xff\xff"}, "failed to decode Protobuf message"},
      {"200 from a gRPC server", {.status = 200, .content_type = "application/grpc"},
       "a gRPC server answered an HTTP request"},
      {"gRPC content type with a subtype",
       {.status = 200, .content_type = "Application/gRPC+proto"},
       "a gRPC server answered an HTTP request"},
      {"a grpc-status header",
       {.status = 200, .body = chain_info(7), .headers = {{"grpc-status", "12"}}},
       "a gRPC server answered an HTTP request"},
      {"chunked", {.status = 200, .body = chain_info(7), .chunked = true}, "7"},
      {"4 MiB exactly: read whole", {.status = 200, .filler_bytes = 4 << 20}, "0"},
      {"a length over 4 MiB", {.status = 200, .filler_bytes = (4 << 20) + 1},
       "response body larger than the 4 MiB bound"},
      {"800 MB announced", {.status = 200, .filler_bytes = 800'000'000},
       "response body larger than the 4 MiB bound"},
      {"chunked past 4 MiB", {.status = 200, .filler_bytes = 1ULL << 30, .chunked = true},
       "response body larger than the 4 MiB bound"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HttpTestServer server([&](const HttpRequest&) { return c.reply; });
    auto height = client_of(server.address() + "/")->get_block_height();
    const std::string got = height ? std::to_string(*height) : height.error().get_message();
    const std::string url = " for url (" + server.address() + "/ledger/api/v1/chain-info)";
    if (c.want.starts_with("HTTP") || c.want.starts_with("a gRPC") ||
        c.want.starts_with("response body")) {
      EXPECT_EQ(got, c.want + url);
      ASSERT_FALSE(height);
      EXPECT_EQ(height.error().kind(), QelError::Kind::Request);
    } else {
      EXPECT_TRUE(got.starts_with(c.want)) << got;
    }
  }
}

TEST(HttpTransportTest, NothingListeningFailsToSend) {
  const test_support::RefusingPort refusing;
  ASSERT_NE(refusing.port(), 0);
  const std::string base = "http://127.0.0.1:" + std::to_string(refusing.port()) + "/";
  auto account = client_of(base)->get_indexed_account(AccountId());
  ASSERT_FALSE(account);
  EXPECT_EQ(account.error().get_message(),
            "error sending request for url (" + base + "ledger/api/v1/indexed-account)");
  EXPECT_EQ(account.error().kind(), QelError::Kind::Request);
}

TEST(HttpTransportTest, EndpointTextIsFollowedDirectlyByTheApi) {
  std::vector<std::string> targets;
  HttpTestServer server([&](const HttpRequest& request) {
    targets.push_back(request.target);
    return HttpReply{200, chain_info(1)};
  });
  ASSERT_TRUE(client_of(server.address() + "/")->get_block_height());
  ASSERT_TRUE(client_of(server.address() + "/base/")->get_block_height());
  ASSERT_TRUE(client_of(server.address())->get_block_height());
  EXPECT_EQ(targets, (std::vector<std::string>{"/ledger/api/v1/chain-info",
                                               "/base/ledger/api/v1/chain-info",
                                               "/ledger/api/v1/chain-info"}));
}

TEST(HttpTransportTest, TlsTrustsTheExtraRootBesideTheSystemOnes) {
  const auto certificates = test_support::make_test_certificates();
  test_support::HttpTestServerOptions options;
  options.tls = test_support::TlsIdentity{certificates.server_cert_pem, certificates.server_key_pem};
  HttpTestServer server([](const HttpRequest&) { return HttpReply{200, chain_info(3)}; },
                        options);
  const std::string base = server.address() + "/";
  ASSERT_TRUE(base.starts_with("https://"));

  auto trusted = HttpTransport::new_with_root_pem(certificates.ca_pem);
  ASSERT_TRUE(trusted);
  auto height = client_of(base, *trusted)->get_block_height();
  ASSERT_TRUE(height) << height.error().to_string();
  EXPECT_EQ(*height, 3u);

  auto untrusted = client_of(base)->get_block_height();
  ASSERT_FALSE(untrusted);
  EXPECT_EQ(untrusted.error().get_message(),
            "error sending request for url (" + base + "ledger/api/v1/chain-info)");

  auto no_certificate = HttpTransport::new_with_root_pem("-----BEGIN NOTHING-----\n");
  ASSERT_FALSE(no_certificate);
  EXPECT_EQ(no_certificate.error().to_string(), "builder error");
}

// A server that gives up each kept connection without saying so, over plain HTTP and TLS: it
// closes it right after the answer, or reads the next request on it and closes it unanswered.
// Reads (GET with a body) are sent again on a fresh connection; every other request goes on a
// fresh connection of its own, so each reaches the server once and none fails.
TEST(HttpTransportTest, ConnectionsTheServerGivesUpFailNoRequest) {
  const auto certificates = test_support::make_test_certificates();
  for (const bool tls : {false, true}) {
    for (const auto after : {HttpReply::AfterAnswer::Close,
                             HttpReply::AfterAnswer::DropNextRequest}) {
      SCOPED_TRACE((tls ? "https, " : "http, ") + std::to_string(static_cast<int>(after)));
      std::mutex mutex;
      std::vector<std::string> seen;
      test_support::HttpTestServerOptions options;
      if (tls) {
        options.tls = test_support::TlsIdentity{certificates.server_cert_pem,
                                           certificates.server_key_pem};
      }
      HttpTestServer server(
          [&](const HttpRequest& request) {
            std::lock_guard lock(mutex);
            seen.push_back(request.method + " " + request.body);
            return HttpReply{.status = 200, .body = "ok " + request.body, .after_answer = after};
          },
          options);
      auto http = tls ? *HttpTransport::new_with_root_pem(certificates.ca_pem)
                      : HttpTransport::new_();
      std::vector<std::string> expected;
      for (int i = 0; i < 6; ++i) {
        const std::string body = std::to_string(i);
        const HttpMethod method = i % 3 == 2 ? HttpMethod::Post : HttpMethod::Get;
        auto answer = http->send(HttpCall{.method = method,
                                          .url = server.address() + "/x",
                                          .body = body,
                                          .content_length_header = method == HttpMethod::Get});
        ASSERT_TRUE(answer) << i << ": " << answer.error().debug_string();
        EXPECT_EQ(answer->body, "ok " + body);
        expected.push_back((method == HttpMethod::Get ? "GET " : "POST ") + body);
      }
      std::lock_guard lock(mutex);
      EXPECT_EQ(seen, expected);
    }
  }
}

// A read whose connection never opened is not sent again: it is tried once against a port where
// nothing listens, as against one that answers.
TEST(HttpTransportTest, AConnectionThatNeverOpenedIsOneAttempt) {
  const test_support::RefusingPort bound;
  ASSERT_NE(bound.port(), 0);
  const int refusing = bound.port();
  HttpTestServer answering([](const HttpRequest&) { return HttpReply{200, "ok"}; });
  struct Case {
    const char* name;
    int port;
    std::string want;  // the answer's body, or the error's message
  };
  const std::string refused_url = "http://127.0.0.1:" + std::to_string(refusing) + "/x";
  const Case cases[] = {
      {"answered", answering.port(), "ok"},
      {"refused", refusing, "error sending request for url (" + refused_url + ")"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int before = connects_to(c.port);
    auto answer = HttpTransport::new_()->send(HttpCall{
        .url = "http://127.0.0.1:" + std::to_string(c.port) + "/x", .body = "read",
        .content_length_header = true});
    EXPECT_EQ(answer ? answer->body : answer.error().get_message(), c.want);
    EXPECT_EQ(connects_to(c.port) - before, 1);
  }
}

// Over HTTP/2 a server may leave a read unprocessed: it refuses its stream (RST_STREAM
// REFUSED_STREAM), or sends a GOAWAY whose last stream id lies below it, on a fresh connection
// or on a kept one. libcurl sends a refused read again on a fresh connection by itself, up to
// five times; each read reaches the server at most twice all the same, however many
// connections libcurl opens for it. A change reaches it exactly once: it never speaks HTTP/2,
// and the server refuses its HTTP/1.1 with a 505, which counts as the request it is.
TEST(HttpTransportTest, OverHttp2AReadReachesTheServerAtMostTwice) {
  using test_support::answer_always;
  using test_support::H2Answer;
  const auto certificates = test_support::make_test_certificates();
  const test_support::TlsIdentity identity{certificates.server_cert_pem, certificates.server_key_pem};
  const H2Answer refuse = H2Answer::reset(test_support::k_h2_refused_stream);
  struct Case {
    const char* name;
    test_support::H2Script script;
    HttpMethod method;
    std::optional<std::string_view> body;
    int calls;          // one after another on one transport; the last one is checked
    std::string want;   // the last call's answer, or its error's message ("URL" for its URL)
  };
  const std::string failed = "error sending request for url (URL)";
  const Case cases[] = {
      {"every stream refused", answer_always(refuse), HttpMethod::Get, {}, 1, failed},
      {"every stream refused, a read with a body", answer_always(refuse), HttpMethod::Get,
       "read", 1, failed},
      {"refused once, then answered",
       [&](int connection, int) { return connection == 0 ? refuse : H2Answer::ok("ok"); },
       HttpMethod::Get, "read", 1, "ok"},
      {"a GOAWAY on each fresh connection", answer_always(H2Answer::go_away()), HttpMethod::Get,
       {}, 1, failed},
      // The second read's stream lies above the GOAWAY's last stream id, the first one's.
      {"a GOAWAY on the kept connection",
       [](int connection, int request) {
         return connection == 0 && request > 0 ? H2Answer::go_away() : H2Answer::ok("ok");
       },
       HttpMethod::Get, {}, 2, "ok"},
      {"a change", answer_always(H2Answer::ok("ok")), HttpMethod::Post, "change", 1,
       "HTTP status server error (505 HTTP Version Not Supported) for url (URL); the server may "
       "have applied it"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test_support::H2TestServer server(c.script, {.tls = identity});
    auto http = *HttpTransport::new_with_root_pem(certificates.ca_pem);
    const std::string url = server.address() + "/x";
    Result<HttpAnswer> answer = HttpAnswer{};
    const auto arrived = [&] { return server.requests() + server.refused(); };
    for (int i = 0; i < c.calls; ++i) {
      const int before = arrived();
      answer = http->send(HttpCall{.method = c.method,
                                   .url = url,
                                   .body = c.body,
                                   .content_length_header = c.body && c.method == HttpMethod::Get});
      if (c.method == HttpMethod::Get) {
        EXPECT_LE(arrived() - before, 2) << "call " << i;
      } else {
        EXPECT_EQ(arrived() - before, 1) << "call " << i;
      }
    }
    std::string want = c.want;
    if (const auto at = want.find("URL"); at != std::string::npos) want.replace(at, 3, url);
    EXPECT_EQ(answer ? answer->body : answer.error().get_message(), want);
  }
}

// A server that reads the next request on each kept connection and closes it unanswered. After
// a read and five changes on one client, the next read is answered, and it reached the server
// at most twice: on the read's kept connection, then on a fresh one. The changes' connections
// were closed after their answers, so no other kept connection is there to take it.
TEST(HttpTransportTest, AReadAfterChangesArrivesAtMostTwice) {
  std::atomic<int> last_reads{0};
  test_support::HttpTestServerOptions options;
  options.on_dropped = [&](const HttpRequest& request) { last_reads += request.body == "last"; };
  HttpTestServer server(
      [&](const HttpRequest& request) {
        last_reads += request.body == "last";
        return HttpReply{.status = 200,
                         .body = "ok " + request.body,
                         .after_answer = HttpReply::AfterAnswer::DropNextRequest};
      },
      options);
  auto http = HttpTransport::new_();
  const auto send = [&](HttpMethod method, const std::string& body) {
    return http->send(HttpCall{.method = method,
                               .url = server.address() + "/x",
                               .body = body,
                               .content_length_header = method == HttpMethod::Get});
  };
  ASSERT_TRUE(send(HttpMethod::Get, "first"));
  for (int i = 0; i < 5; ++i) {
    auto change = send(HttpMethod::Post, "change " + std::to_string(i));
    ASSERT_TRUE(change) << change.error().debug_string();
  }
  auto last = send(HttpMethod::Get, "last");
  ASSERT_TRUE(last) << last.error().debug_string();
  EXPECT_EQ(last->body, "ok last");
  EXPECT_LE(last_reads, 2);
}

// A request that may change something, answered by no one after it went out: one line says it
// was sent and may have been applied by the server it went to, and it was not sent again.
TEST(HttpTransportTest, ARequestLostAfterItWentOutIsNotSentAgain) {
  std::atomic<int> served{0};
  HttpTestServer server([&](const HttpRequest& request) {
    ++served;
    return HttpReply{.reset = request.target == "/reset", .close_unanswered = true};
  });
  auto http = HttpTransport::new_();
  for (const std::string target : {"/reset", "/close"}) {
    struct Case {
      HttpMethod method;
      AskedServer server;
      std::string_view named;
    };
    for (const Case c : {Case{HttpMethod::Post, AskedServer::Ledger, "the ledger"},
                         Case{HttpMethod::Put, AskedServer::Other, "the server"}}) {
      served = 0;
      const std::string url = server.address() + target;
      auto lost =
          http->send(HttpCall{.method = c.method, .url = url, .body = "{}", .server = c.server});
      ASSERT_FALSE(lost);
      EXPECT_EQ(lost.error().get_message(), "connection lost after the request was sent for url (" +
                                                url + "); " + std::string(c.named) +
                                                " may have applied it");
      EXPECT_EQ(served, 1);
    }
  }
}

// The options of calls that talk to identity servers: their own headers, error replies with
// their bodies, https only, and a cap on the body.
TEST(HttpTransportTest, CallOptions) {
  std::vector<HttpRequest> seen;
  HttpTestServer server([&](const HttpRequest& request) {
    seen.push_back(request);
    return HttpReply{request.target == "/big" ? 200 : 403, std::string(
        request.target == "/big" ? 2000 : 3, 'x')};
  });
  auto http = HttpTransport::new_();
  HttpCall call{.method = HttpMethod::Post, .url = server.address() + "/refused", .body = "{}"};
  call.headers = {"Content-Type: application/json", "Accept: application/json"};
  call.keep_error_replies = true;
  auto answer = http->send(call);
  ASSERT_TRUE(answer) << answer.error().to_string();
  EXPECT_EQ(answer->status, 403);
  EXPECT_EQ(answer->body, "xxx");
  ASSERT_EQ(seen.size(), 1U);
  EXPECT_EQ(seen[0].header("content-type"), "application/json");
  EXPECT_EQ(seen[0].header("accept"), "application/json");

  call.url = server.address() + "/big";
  call.max_reply_bytes = 1000;
  auto capped = http->send(call);
  ASSERT_FALSE(capped);
  EXPECT_EQ(capped.error().get_message(),
            "response body larger than the 1000 bytes bound for url (" + call.url +
                "); the server may have applied it");

  call.https_only = true;
  auto plain = http->send(call);
  ASSERT_FALSE(plain);
  EXPECT_EQ(plain.error().get_message(), "error sending request for url (" + call.url + ")");
  EXPECT_EQ(seen.size(), 2U);  // nothing was sent over plain http
}

// The account listing against a server that holds every account read until all are in flight
// (or a bound far beyond what a passing test waits passes), so reads made one after another
// would show as a time-out.
class ListingServer {
 public:
  explicit ListingServer(std::vector<std::string> ids, std::string failing = "")
      : ids_(std::move(ids)), failing_(std::move(failing)),
        server_([this](const HttpRequest& request) { return answer(request); }) {}
  ~ListingServer() { release(); }

  std::string address() const { return server_.address() + "/"; }
  bool timed_out() const { return timed_out_; }
  void release() {
    std::lock_guard lock(mutex_);
    released_ = true;
    changed_.notify_all();
  }

 private:
  HttpReply answer(const HttpRequest& request) {
    auto envelope = protos::decode<sdk::RequestEnvelope>(request.body);
    if (request.target.ends_with("accounts-metadata")) {
      sdk::ListAccountMetadataResponse page;
      for (const auto& id : ids_) page.add_accounts()->set_id(id);
      return {200, protos::encode(page)};
    }
    auto read = protos::decode<sdk::transaction::GetAccountRequest>(envelope->payload());
    if (read->id() == failing_) return {404, ""};
    std::unique_lock lock(mutex_);
    ++in_flight_;
    changed_.notify_all();
    // With a failing read the others wait to be released, after the listing has returned.
    std::size_t wanted = failing_.empty() ? 0 : ids_.size();
    for (const auto& id : ids_) wanted += failing_.empty() && AccountId::try_from_be_slice(id);
    if (!changed_.wait_for(lock, std::chrono::seconds(30),
                           [&] { return released_ || in_flight_ == wanted; })) {
      timed_out_ = true;
    }
    sdk::transaction::IndexedAccount account;
    account.set_id(read->id());
    account.mutable_instrument()->set_code("USD");
    return {200, protos::encode(account)};
  }

  std::vector<std::string> ids_;
  std::string failing_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::size_t in_flight_ = 0;
  bool released_ = false;
  bool timed_out_ = false;
  HttpTestServer server_;
};

std::string leaf_id(std::uint64_t index) {
  return AccountId::from_indexes(1, {}, index)->to_bytes();
}

TEST(HttpTransportTest, ListingReadsAllAccountsAtOnceInPageOrder) {
  const std::vector<std::string> ids = {leaf_id(3), leaf_id(1), leaf_id(2)};
  ListingServer server({ids[0], std::string(15, '\x01'), ids[1], ids[2]});
  auto accounts = client_of(server.address())->list_accounts(
      PageBuilder(NameOrOwnerFilter{NameOrOwnerFilter::Name{"x"}}));
  ASSERT_TRUE(accounts) << accounts.error().to_string();
  EXPECT_FALSE(server.timed_out());
  std::vector<std::string> got;
  for (const auto& account : *accounts) got.push_back(account.id.to_bytes());
  EXPECT_EQ(got, ids);
}

TEST(HttpTransportTest, ListingEndsAtTheFirstFailureWithoutTheOtherReads) {
  ListingServer server({leaf_id(1), leaf_id(2), leaf_id(3)}, leaf_id(2));
  auto accounts = client_of(server.address())->list_accounts(
      PageBuilder(NameOrOwnerFilter{NameOrOwnerFilter::Name{"x"}}));
  // The other reads are still held: the listing did not wait for them.
  server.release();
  ASSERT_FALSE(accounts);
  EXPECT_EQ(accounts.error().get_message(),
            "HTTP status client error (404 Not Found) for url (" + server.address() +
                "ledger/api/v1/indexed-account)");
  EXPECT_FALSE(server.timed_out());
}

}  // namespace
}  // namespace qel
