// `qel --http observe` against scripted WebSocket servers: how each end of a stream, clean or
// broken, shows in the run, and a consumer that falls behind a fast server.

#include <gtest/gtest.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "protos/src/codec.h"
#include "tests/e2e/ledger_fixture.h"
#include "tests/support/scripted_ws_server.h"
#include "tests/support/test_certificates.h"

namespace qel::test_support {
namespace {

constexpr std::string_view k_listen_line =
    "Error during listening messages from the WebSocket connection: ";

// One metrics message, and how `observe metrics -f json` prints it.
std::string metrics_message() {
  sdk::TransactionMetrics metrics;
  metrics.set_transfer_count(7);
  return protos::encode(metrics);
}
constexpr std::string_view k_metrics_json =
    "{\n  \"transfer_volume\": 0,\n  \"transfer_count\": 7,\n  \"transfer_errors\": 0,\n"
    "  \"accounts_created\": 0\n}\n";

class ObserveWsE2e : public ::testing::Test {
 protected:
  void SetUp() override { sandbox.write("key.der", fixed_key_pkcs8()); }

  // `observe metrics -f json` over HTTP against `server` (over TLS, trusting the test CA).
  std::vector<std::string> observe_metrics(const ScriptedWsServer& server, bool tls = false) {
    std::vector<std::string> args = {"--http", "-s", server.authority()};
    if (tls) {
      sandbox.write("ca.pem", certificates.ca_pem);
      args.insert(args.end(), {"--ca-cert", "ca.pem"});
    } else {
      args.push_back("--no-tls");
    }
    args.insert(args.end(), {"-k", "key.der", "observe", "metrics", "-f", "json"});
    return args;
  }

  HttpTestServerOptions tls_options() const {
    HttpTestServerOptions options;
    options.tls = TlsIdentity{certificates.server_cert_pem, certificates.server_key_pem};
    return options;
  }

  TestCertificates certificates = make_test_certificates();
  QelSandbox sandbox;
};

// A close frame ends the stream, however the server then drops the connection.
TEST_F(ObserveWsE2e, ACloseFrameEndsTheStreamQuietly) {
  struct Case {
    const char* name;
    bool tls;
  };
  for (const Case& c : {Case{"wss", true}, Case{"ws", false}}) {
    SCOPED_TRACE(c.name);
    ScriptedWsServer server(
        [](WsPeer& peer) {
          peer.write_binary(metrics_message());
          peer.close_abruptly();  // over TLS: no close_notify
        },
        c.tls ? tls_options() : HttpTestServerOptions{});
    const ChildResult result = sandbox.run(observe_metrics(server, c.tls));
    EXPECT_EQ(result.out, k_metrics_json);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.status, 0);
  }
}

// A connection that was made and then broke is described once, without the line of a
// connection that could not be made.
TEST_F(ObserveWsE2e, AResetAfterOneItemIsDescribedOnce) {
  ScriptedWsServer server([](WsPeer& peer) {
    peer.write_binary(metrics_message());
    // The reset comes once the client has read the item: its pong answers a later ping.
    if (peer.ping("")) peer.wait_for_pong(5000);
    peer.reset();
  });
  const ChildResult result = sandbox.run(observe_metrics(server));
  EXPECT_EQ(result.out, k_metrics_json);
  EXPECT_EQ(result.err_lines(),
            (std::vector<std::string>{
                std::string(k_listen_line) +
                    "IO(Error { category: \"system\", value: 104, message: \"Connection reset by "
                    "peer\" })",
                "error: IO error: Connection reset by peer"}));
  EXPECT_EQ(result.status, 1);
}

// A frame that breaks the protocol ends the stream at once, naming what was wrong; the server
// keeps its side open and sees the client leave.
TEST_F(ObserveWsE2e, AProtocolErrorEndsTheStreamAtOnce) {
  struct Case {
    const char* name;
    std::string frame;
    int value;  // of the WebSocket layer's error
    const char* message;
  };
  const Case cases[] = {
      {"reserved opcode", std::string("\x83\x00", 2), 21,
       "The WebSocket frame contained an illegal opcode"},
      {"RSV bits", std::string("\xc2\x00", 2), 24,
       "The WebSocket frame contained illegal reserved bits"},
      {"masked server frame", std::string("\x82\x80\x01\x02\x03\x04", 6), 28,
       "The WebSocket frame was masked"},
      {"control frame over 125 bytes", std::string("\x89\x7e\x00\x7e", 4) + std::string(126, 'p'),
       26, "The WebSocket control frame size was invalid"},
      {"text not UTF-8", std::string("\x81\x02\xc3\x28", 4), 30,
       "The WebSocket frame payload was not valid utf8"},
      {"close frame of one byte", std::string("\x88\x01\x03", 3), 32,
       "The WebSocket close frame payload size was invalid"},
      {"close code 1005", std::string("\x88\x02\x03\xed", 4), 31,
       "The WebSocket close frame reason code was invalid"},
      {"close reason not UTF-8", std::string("\x88\x04\x03\xe8\xc3\x28", 6), 33,
       "The WebSocket close frame payload was not valid utf8"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::promise<bool> left;
    std::future<bool> client_left = left.get_future();
    ScriptedWsServer server([&](WsPeer& peer) {
      peer.write_binary(metrics_message());
      peer.write_raw(c.frame);
      left.set_value(peer.wait_for_client_to_end(20000));
    });
    const ChildResult result = sandbox.run(observe_metrics(server));
    EXPECT_EQ(result.out, k_metrics_json);
    EXPECT_EQ(result.err_lines(),
              (std::vector<std::string>{
                  std::string(k_listen_line) +
                      "Protocol(Error { category: \"boost.beast.websocket\", value: " +
                      std::to_string(c.value) + ", message: \"" + c.message + "\" })",
                  std::string("error: Protocol error: ") + c.message}));
    EXPECT_EQ(result.status, 1);
    // qel may end before the script has seen it go: the script's own answer is awaited.
    ASSERT_EQ(client_left.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    EXPECT_TRUE(client_left.get());
  }
}

// With standard output blocked, a server that sends fast is held back by the client's queue
// bound: the client's memory stays flat while the server sends far more than the bound.
TEST_F(ObserveWsE2e, ASlowConsumerHoldsTheServerBack) {
  constexpr int k_messages = 4096;
  // 64 KiB that decode to the metrics message: one field, written again and again.
  std::string message;
  for (int i = 0; i < 32 * 1024; ++i) message += metrics_message();
  std::atomic<int> sent = 0;
  ScriptedWsServer server([&](WsPeer& peer) {
    for (int i = 0; i < k_messages; ++i) {
      if (!peer.write_binary(message)) return;
      ++sent;
    }
    peer.close();
  });
  ChildSpec spec = sandbox.spec(observe_metrics(server));
  spec.while_unread = [&](pid_t pid) {
    // Until the server has sent everything, or has made no progress for a second: it is then
    // held back by the client. Each wait is bounded, and so is the whole.
    int last = -1;
    for (int i = 0; i < 60 && sent < k_messages; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(500));
      if (sent == last && sent > 0) break;
      last = sent;
    }
    ::kill(pid, SIGKILL);
  };
  const ChildResult result = run_child(spec);
  RecordProperty("messages_sent", sent.load());
  RecordProperty("peak_rss_kib", static_cast<int>(result.peak_rss_kib));
  EXPECT_EQ(result.status, 128 + SIGKILL);
  EXPECT_LT(sent, k_messages) << "the server was never held back";
  // The messages the server sent are 256 MiB in all; the queue holds 8 MiB of them. The
  // sanitizers' runtime takes some 90 MiB more of its own.
#if defined(QEL_SANITIZED)
  constexpr std::size_t k_peak_kib = 192u * 1024;
#else
  constexpr std::size_t k_peak_kib = 96u * 1024;
#endif
  EXPECT_LT(result.peak_rss_kib, k_peak_kib) << "peak memory in KiB";
}

}  // namespace
}  // namespace qel::test_support
