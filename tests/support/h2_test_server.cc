#include "tests/support/h2_test_server.h"

#include <sys/socket.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <list>
#include <map>
#include <mutex>
#include <optional>
#include <string_view>
#include <thread>
#include <utility>  // Boost 1.74's asio uses std::exchange without including it

#include <boost/asio.hpp>
#include <boost/asio/ssl.hpp>
#include <openssl/ssl.h>

namespace qel::testing {
namespace {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;
using error_code = boost::system::error_code;
using TlsStream = asio::ssl::stream<tcp::socket>;

constexpr std::string_view k_preface = "PRI * HTTP/2.0\r\n\r\nSM\r\n\r\n";
// The largest frame a peer may send before it is told otherwise (SETTINGS_MAX_FRAME_SIZE).
constexpr std::uint32_t k_max_frame = 16384;
// The whole answer to a client that does not speak HTTP/2.
constexpr std::string_view k_not_http2 =
    "HTTP/1.1 505 HTTP Version Not Supported\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
// Frames read on one connection before the server gives it up.
constexpr int k_max_frames = 10000;

enum FrameType : std::uint8_t {
  k_data = 0x0,
  k_headers = 0x1,
  k_rst_stream = 0x3,
  k_settings = 0x4,
  k_ping = 0x6,
  k_goaway = 0x7,
};
constexpr std::uint8_t k_end_stream = 0x1;
constexpr std::uint8_t k_ack = 0x1;  // on SETTINGS and PING
constexpr std::uint8_t k_end_headers = 0x4;
constexpr std::uint32_t k_no_error = 0x0;
constexpr std::uint32_t k_refused_stream = 0x7;
// HPACK, indexed from the static table: ":status: 200".
constexpr char k_status_200 = static_cast<char>(0x88);

void put_u32(std::string& out, std::uint32_t value) {
  for (const int shift : {24, 16, 8, 0}) out += static_cast<char>((value >> shift) & 0xff);
}

std::string frame(FrameType type, std::uint8_t flags, std::uint32_t stream,
                  std::string_view payload) {
  std::string out;
  const auto length = static_cast<std::uint32_t>(payload.size());
  for (const int shift : {16, 8, 0}) out += static_cast<char>((length >> shift) & 0xff);
  out += static_cast<char>(type);
  out += static_cast<char>(flags);
  put_u32(out, stream & 0x7fffffff);
  out += payload;
  return out;
}

std::string error_payload(std::uint32_t code) {
  std::string payload;
  put_u32(payload, code);
  return payload;
}

// Selects "h2" for a client that offers it; any other client goes on without ALPN, and is
// answered at its first bytes, which are no HTTP/2 preface.
int select_h2(SSL*, const unsigned char** out, unsigned char* out_length, const unsigned char* in,
              unsigned int in_length, void*) {
  static const unsigned char k_h2[] = {2, 'h', '2'};
  unsigned char* selected = nullptr;
  if (SSL_select_next_proto(&selected, out_length, k_h2, sizeof k_h2, in, in_length) !=
      OPENSSL_NPN_NEGOTIATED) {
    return SSL_TLSEXT_ERR_NOACK;
  }
  *out = selected;
  return SSL_TLSEXT_ERR_OK;
}

struct Frame {
  FrameType type;
  std::uint8_t flags;
  std::uint32_t stream;
  std::string payload;
};

// One open connection, as the server keeps track of it to end it when it stops.
struct H2Connection {
  std::thread thread;
  int fd = -1;
  std::atomic<bool> done{false};  // the socket is closed
  std::mutex mutex;               // guards closing the socket against stopping
};

}  // namespace

class H2TestServer::Impl {
 public:
  Impl(const TlsIdentity& identity, H2Script script)
      : script_(std::move(script)), tls_(asio::ssl::context::tls_server), acceptor_(io_) {
    tls_.use_certificate_chain(asio::buffer(identity.certificate_chain));
    tls_.use_private_key(asio::buffer(identity.private_key), asio::ssl::context::pem);
    SSL_CTX_set_alpn_select_cb(tls_.native_handle(), select_h2, nullptr);
    error_code error;
    const tcp::endpoint where(asio::ip::make_address("127.0.0.1"), 0);
    acceptor_.open(where.protocol(), error);
    if (!error) acceptor_.bind(where, error);
    if (!error) acceptor_.listen(asio::socket_base::max_listen_connections, error);
    if (error) return;
    port_ = acceptor_.local_endpoint().port();
    listening_ = true;
    accept_thread_ = std::thread([this] { accept_loop(); });
  }

  ~Impl() {
    stopping_ = true;
    // Shutting the listening socket down wakes the blocked accept.
    if (listening_) ::shutdown(acceptor_.native_handle(), SHUT_RDWR);
    if (accept_thread_.joinable()) accept_thread_.join();
    std::lock_guard lock(connections_mutex_);
    for (auto& connection : connections_) {
      std::lock_guard closing(connection.mutex);
      if (!connection.done) ::shutdown(connection.fd, SHUT_RDWR);
    }
    for (auto& connection : connections_) connection.thread.join();
  }

  bool is_listening() const { return listening_; }
  int port() const { return port_; }
  int connections() const { return connections_seen_; }
  int requests() const { return requests_seen_; }

 private:
  void accept_loop() {
    while (!stopping_) {
      tcp::socket socket(io_);
      error_code error;
      acceptor_.accept(socket, error);
      if (error || stopping_) return;
      error_code ignored;
      socket.set_option(tcp::no_delay(true), ignored);
      const int number = connections_seen_++;
      std::lock_guard lock(connections_mutex_);
      H2Connection& connection = connections_.emplace_back();
      connection.fd = socket.native_handle();
      connection.thread = std::thread(
          [this, &connection, number, socket = std::move(socket)]() mutable {
            TlsStream stream(std::move(socket), tls_);
            error_code failed;
            stream.handshake(asio::ssl::stream_base::server, failed);
            if (!failed) serve(stream, number);
            std::lock_guard closing(connection.mutex);
            stream.next_layer().close(failed);
            connection.done = true;
          });
    }
  }

  // Reads one frame; nothing at the connection's end or at a frame over the size limit.
  static std::optional<Frame> read_frame(TlsStream& stream) {
    std::array<unsigned char, 9> head{};
    error_code error;
    asio::read(stream, asio::buffer(head), error);
    if (error) return std::nullopt;
    const std::uint32_t length = (std::uint32_t{head[0]} << 16) | (std::uint32_t{head[1]} << 8) |
                                 std::uint32_t{head[2]};
    if (length > k_max_frame) return std::nullopt;
    Frame read{static_cast<FrameType>(head[3]), head[4],
               ((std::uint32_t{head[5]} << 24) | (std::uint32_t{head[6]} << 16) |
                (std::uint32_t{head[7]} << 8) | std::uint32_t{head[8]}) & 0x7fffffff,
               std::string(length, '\0')};
    asio::read(stream, asio::buffer(read.payload), error);
    if (error) return std::nullopt;
    return read;
  }

  static bool write(TlsStream& stream, const std::string& bytes) {
    error_code error;
    asio::write(stream, asio::buffer(bytes), error);
    return !error;
  }

  // Speaks HTTP/2 on one connection until the client leaves, a GOAWAY ends it, or the server
  // stops.
  void serve(TlsStream& stream, int connection) {
    std::string preface(k_preface.size(), '\0');
    error_code error;
    asio::read(stream, asio::buffer(preface), error);
    if (error) return;
    if (preface != k_preface) {
      // An HTTP/1.1 client, answered whatever it asks; the rest of its request is dropped.
      if (write(stream, std::string(k_not_http2))) end(stream);
      return;
    }
    if (!write(stream, frame(k_settings, 0, 0, ""))) return;
    std::map<std::uint32_t, int> requests;  // stream id -> the request's number
    std::uint32_t last_answered = 0;
    for (int frames = 0; frames < k_max_frames; ++frames) {
      auto next = read_frame(stream);
      if (!next) return;
      const Frame& got = *next;
      if (got.type == k_settings && (got.flags & k_ack) == 0) {
        if (!write(stream, frame(k_settings, k_ack, 0, ""))) return;
        continue;
      }
      if (got.type == k_ping && (got.flags & k_ack) == 0) {
        if (!write(stream, frame(k_ping, k_ack, 0, got.payload))) return;
        continue;
      }
      if (got.type == k_goaway) return;
      if (got.type == k_headers) {
        ++requests_seen_;
        requests.emplace(got.stream, static_cast<int>(requests.size()));
      }
      // A request is answered once it arrived whole: its headers, then its body if any.
      const bool request_ended = (got.type == k_headers || got.type == k_data) &&
                                 (got.flags & k_end_stream) != 0 &&
                                 requests.contains(got.stream);
      if (!request_ended) continue;
      const H2Answer answer = script_(connection, requests.at(got.stream));
      switch (answer.kind) {
        case H2Answer::Kind::Ok: {
          const std::string status(1, k_status_200);
          const bool sent = write(stream, frame(k_headers, k_end_headers, got.stream, status) +
                                              frame(k_data, k_end_stream, got.stream, answer.body));
          if (!sent) return;
          last_answered = got.stream;
          break;
        }
        case H2Answer::Kind::Refuse:
          if (!write(stream, frame(k_rst_stream, 0, got.stream, error_payload(k_refused_stream)))) {
            return;
          }
          break;
        case H2Answer::Kind::GoAway: {
          std::string payload;
          put_u32(payload, last_answered);
          put_u32(payload, k_no_error);
          if (write(stream, frame(k_goaway, 0, 0, payload))) end(stream);
          return;
        }
      }
    }
  }

  // Ends the connection as a server that means to: a close_notify and a FIN, then whatever the
  // client still sends is read and dropped until it leaves (closing with unread bytes would
  // reset the connection under the GOAWAY) or the server stops.
  static void end(TlsStream& stream) {
    // Taken as if the client's close_notify had come: ours goes out without waiting for it.
    SSL_set_shutdown(stream.native_handle(), SSL_RECEIVED_SHUTDOWN);
    error_code error;
    stream.shutdown(error);
    stream.next_layer().shutdown(tcp::socket::shutdown_send, error);
    char sink[4096];
    while (!error) stream.next_layer().read_some(asio::buffer(sink), error);
  }

  H2Script script_;
  asio::ssl::context tls_;
  asio::io_context io_;  // sockets only: every call here blocks
  tcp::acceptor acceptor_;
  int port_ = 0;
  bool listening_ = false;
  std::atomic<bool> stopping_{false};
  std::atomic<int> connections_seen_{0};
  std::atomic<int> requests_seen_{0};
  std::thread accept_thread_;
  std::mutex connections_mutex_;
  std::list<H2Connection> connections_;
};

H2TestServer::H2TestServer(const TlsIdentity& identity, H2Script script)
    : impl_(std::make_unique<Impl>(identity, std::move(script))) {}

H2TestServer::~H2TestServer() = default;

bool H2TestServer::is_listening() const { return impl_->is_listening(); }

std::string H2TestServer::address() const { return "https://" + authority(); }

std::string H2TestServer::authority() const {
  return "127.0.0.1:" + std::to_string(impl_->port());
}

int H2TestServer::connections() const { return impl_->connections(); }

int H2TestServer::requests() const { return impl_->requests(); }

}  // namespace qel::testing
