#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

#include <grpcpp/create_channel.h>
#include <gtest/gtest.h>

#include "protos/src/service_stubs.h"
#include "tests/ledger/test_ledger.h"

namespace qel::test_support {
namespace {

// A TCP relay between one client and the ledger that reads the HTTP/2 frames the ledger sends:
// it counts the acknowledgements of the client's pings and notes a GOAWAY or the end of the
// connection.
class FrameWatch {
 public:
  explicit FrameWatch(int ledger_port) : ledger_port_(ledger_port) {
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    ::bind(listener_, reinterpret_cast<sockaddr*>(&address), size);
    ::listen(listener_, 1);
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size);
    port_ = ntohs(address.sin_port);
    relay_ = std::thread([this] { relay(); });
  }
  ~FrameWatch() {
    ::shutdown(listener_, SHUT_RDWR);
    for (int fd : {client_.load(), ledger_.load()}) {
      if (fd >= 0) ::shutdown(fd, SHUT_RDWR);
    }
    relay_.join();
    for (int fd : {listener_, client_.load(), ledger_.load()}) {
      if (fd >= 0) ::close(fd);
    }
  }
  FrameWatch(const FrameWatch&) = delete;
  FrameWatch& operator=(const FrameWatch&) = delete;

  std::string address() const { return "127.0.0.1:" + std::to_string(port_); }

  // Waits (at most a minute) until `acks` pings of the client were acknowledged or the
  // connection was given up; whether it still stands, with no GOAWAY.
  bool stands_after_acks(int acks) {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, std::chrono::seconds(60),
                      [&] { return acks_ >= acks || goaway_ || ended_; });
    return acks_ >= acks && !goaway_ && !ended_;
  }

 private:
  void relay() {
    client_ = ::accept(listener_, nullptr, nullptr);
    if (client_ < 0) return end();
    ledger_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(ledger_port_));
    if (::connect(ledger_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
      return end();
    }
    std::thread upstream([this] {
      char buffer[4096];
      for (ssize_t n; (n = ::read(client_, buffer, sizeof buffer)) > 0;) {
        if (!write_all(ledger_, buffer, static_cast<std::size_t>(n))) break;
      }
      ::shutdown(ledger_, SHUT_WR);
    });
    std::string frames;
    char buffer[4096];
    for (ssize_t n; (n = ::read(ledger_, buffer, sizeof buffer)) > 0;) {
      frames.append(buffer, static_cast<std::size_t>(n));
      read_frames(frames);
      if (!write_all(client_, buffer, static_cast<std::size_t>(n))) break;
    }
    ::shutdown(client_, SHUT_RDWR);
    upstream.join();
    end();
  }

  // Takes the whole frames off the front of `frames`: a 9-byte header (24-bit length, type,
  // flags, stream), then the payload.
  void read_frames(std::string& frames) {
    constexpr unsigned char k_ping = 6, k_goaway = 7, k_ack = 1;
    std::lock_guard lock(mutex_);
    while (frames.size() >= 9) {
      const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(frames[i]); };
      const std::size_t length = std::size_t{byte(0)} << 16 | std::size_t{byte(1)} << 8 | byte(2);
      if (frames.size() < 9 + length) break;
      if (byte(3) == k_ping && (byte(4) & k_ack) != 0) ++acks_;
      if (byte(3) == k_goaway) goaway_ = true;
      frames.erase(0, 9 + length);
    }
    changed_.notify_all();
  }

  static bool write_all(int fd, const char* data, std::size_t size) {
    while (size > 0) {
      const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
      if (n <= 0) return false;
      data += n;
      size -= static_cast<std::size_t>(n);
    }
    return true;
  }

  void end() {
    std::lock_guard lock(mutex_);
    ended_ = true;
    changed_.notify_all();
  }

  const int ledger_port_;
  int listener_ = -1;
  int port_ = 0;
  // Set by the relay thread; the destructor shuts them down to end the relay.
  std::atomic<int> client_ = -1;
  std::atomic<int> ledger_ = -1;
  std::mutex mutex_;  // guards the members below
  std::condition_variable changed_;
  int acks_ = 0;
  bool goaway_ = false;
  bool ended_ = false;
  std::thread relay_;
};

// Clients ping while idle. A server with gRPC's defaults answers a third ping closer than five
// minutes after the last data with GOAWAY, which drops the channel out of READY; the ledger
// must bear them.
TEST(KeepAlive, FrequentIdlePingsKeepTheConnection) {
  TestLedger ledger;
  const std::string ledger_address = ledger.address();
  FrameWatch watch(std::stoi(ledger_address.substr(ledger_address.rfind(':') + 1)));
  grpc::ChannelArguments arguments;
  arguments.SetInt(GRPC_ARG_KEEPALIVE_TIME_MS, 1000);
  // A loaded machine may be slow to acknowledge; only a GOAWAY may end the connection.
  arguments.SetInt(GRPC_ARG_KEEPALIVE_TIMEOUT_MS, 60000);
  arguments.SetInt(GRPC_ARG_KEEPALIVE_PERMIT_WITHOUT_CALLS, 1);
  arguments.SetInt(GRPC_ARG_HTTP2_MAX_PINGS_WITHOUT_DATA, 0);
  // Without bandwidth probes every ping of the client is a keep-alive ping. Their pings cannot be
  // told apart on the wire (one counter numbers both, and one ping may serve both), and counting
  // probes could reach five acknowledgements before the keep-alive ping that draws the GOAWAY.
  arguments.SetInt(GRPC_ARG_HTTP2_BDP_PROBE, 0);
  auto channel =
      grpc::CreateCustomChannel(watch.address(), grpc::InsecureChannelCredentials(), arguments);
  protos::QelQueryServiceClient query(channel);
  ASSERT_TRUE(query.get_chain_info(google::protobuf::Empty()));
  // Five acknowledged keep-alive pings: a GOAWAY for too many of them comes before the last.
  EXPECT_TRUE(watch.stands_after_acks(5));
  EXPECT_EQ(channel->GetState(false), GRPC_CHANNEL_READY);
  EXPECT_TRUE(query.get_chain_info(google::protobuf::Empty()));
}

}  // namespace
}  // namespace qel::test_support
