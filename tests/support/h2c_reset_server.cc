/*
 * A plaintext HTTP/2 server on the loopback address and a port the system picks, which resets
 * every request's stream with one fixed error code once the request has arrived whole. Impl binds
 * and listens, then an accept thread starts one thread per connection that runs serve. serve reads
 * frame after frame: it acknowledges SETTINGS and PINGs, gives back flow-control window for each
 * DATA frame, and collects each stream's body until END_STREAM. Each finished body goes into
 * requests_ under mutex_. Destruction raises stopping_, shuts the sockets down to wake blocked
 * calls, then joins the threads.
 */
#include "tests/support/h2c_reset_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <list>
#include <map>
#include <mutex>
#include <optional>
#include <string_view>
#include <thread>

namespace qel::testing {
// Named: the sources of a target are compiled together, anonymous namespaces and all.
namespace h2c {
namespace {

// The client's 24-byte connection preface; a client that opens with anything else gets its
// connection closed without a reply.
constexpr std::string_view k_preface = "PRI * HTTP/2.0\r\n\r\nSM\r\n\r\n";
// The largest frame payload a peer may send without a SETTINGS that allows more.
constexpr std::size_t k_max_frame_bytes = 16 * 1024;
// Bound on one stream's collected body: 16 MiB.
constexpr std::size_t k_max_body_bytes = std::size_t{16} << 20;

// Only the frame types the server acts on; frames of any other type are read and then ignored in
// the default branch.
enum FrameType : std::uint8_t {
  k_data = 0x0,
  k_headers = 0x1,
  k_rst_stream = 0x3,
  k_settings = 0x4,
  k_ping = 0x6,
  k_window_update = 0x8,
};
constexpr std::uint8_t k_end_stream = 0x1;  // DATA, HEADERS
constexpr std::uint8_t k_ack = 0x1;         // SETTINGS, PING
constexpr std::uint8_t k_padded = 0x8;      // DATA

struct Frame {
  std::uint8_t type = 0;
  std::uint8_t flags = 0;
  std::uint32_t stream = 0;
  std::string payload;
};

// Writes the value big-endian, most significant byte first.
void put_u32(std::string& out, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((value >> shift) & 0xff);
}

std::string frame(std::uint8_t type, std::uint8_t flags, std::uint32_t stream,
                  std::string_view payload = {}) {
  std::string out;
  // The length goes in the top 24 bits and the type in the low byte. For example, a 4-byte
  // WINDOW_UPDATE starts with the bytes 00 00 04 08.
  put_u32(out, static_cast<std::uint32_t>(payload.size()) << 8 | type);  // 24-bit length, type
  out += static_cast<char>(flags);
  put_u32(out, stream & 0x7fffffff);
  out += payload;
  return out;
}

std::string u32_payload(std::uint32_t value) {
  std::string out;
  put_u32(out, value);
  return out;
}

bool send_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t sent = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    // A failed send ends the write. MSG_NOSIGNAL stops a peer that has gone away from raising
    // SIGPIPE.
    if (sent <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(sent));
  }
  return true;
}

bool recv_exact(int fd, std::string& out, std::size_t size) {
  out.resize(size);
  std::size_t got = 0;
  while (got < size) {
    const ssize_t n = ::recv(fd, out.data() + got, size - got, 0);
    // A return of 0 means the peer closed the connection, so the read ends there with fewer bytes
    // than asked for.
    if (n <= 0) return false;
    got += static_cast<std::size_t>(n);
  }
  return true;
}

// The next frame; false at the connection's end or on a frame over the bound.
bool read_frame(int fd, Frame& out) {
  std::string head;
  if (!recv_exact(fd, head, 9)) return false;
  const auto byte = [&head](std::size_t i) { return static_cast<std::uint8_t>(head[i]); };
  const std::size_t length = std::size_t{byte(0)} << 16 | std::size_t{byte(1)} << 8 | byte(2);
  // The length is checked before the payload is read, so an oversized frame ends the connection
  // without its payload being read.
  if (length > k_max_frame_bytes) return false;
  out.type = byte(3);
  out.flags = byte(4);
  out.stream = (std::uint32_t{byte(5)} << 24 | std::uint32_t{byte(6)} << 16 |
                std::uint32_t{byte(7)} << 8 | byte(8)) &
               0x7fffffff;
  return recv_exact(fd, out.payload, length);
}

// A DATA frame's data, without its padding; nothing when the padding does not fit.
std::optional<std::string_view> data_of(const Frame& data) {
  std::string_view bytes = data.payload;
  if ((data.flags & k_padded) == 0) return bytes;
  if (bytes.empty()) return std::nullopt;
  // For example, a 10-byte payload whose first byte is 3 yields bytes 1 to 6: 6 bytes of data.
  const std::size_t padding = static_cast<std::uint8_t>(bytes[0]);
  if (padding + 1 > bytes.size()) return std::nullopt;
  return bytes.substr(1, bytes.size() - 1 - padding);
}

// Connections are held in a std::list, so the reference each connection thread keeps stays valid
// as more connections are added.
struct Connection {
  std::thread thread;
  std::mutex mutex;  // guards the descriptor against stopping
  int fd = -1;
};

// Serves one connection until it ends, the stopping flag is up or the client breaks a bound;
// each request that arrives whole goes to `on_request`, and its stream is reset with
// `error_code`.
void serve(int fd, std::uint32_t error_code, const std::atomic<bool>& stopping,
           const std::function<void(std::string)>& on_request) {
  std::string preface;
  if (!recv_exact(fd, preface, k_preface.size()) || preface != k_preface) return;
  if (!send_all(fd, frame(k_settings, 0, 0))) return;
  std::map<std::uint32_t, std::string> bodies;  // the open streams' bodies so far
  Frame in;
  // stopping is checked only between frames. A thread blocked in a read is woken by the
  // destructor's shutdown of its socket.
  while (!stopping && read_frame(fd, in)) {
    std::string reply;
    switch (in.type) {
      case k_settings:
        if ((in.flags & k_ack) == 0) reply = frame(k_settings, k_ack, 0);
        break;
      case k_ping:
        if ((in.flags & k_ack) == 0) reply = frame(k_ping, k_ack, 0, in.payload);
        break;
      case k_headers:
        // This starts an empty body for the stream. A HEADERS frame with END_STREAM therefore
        // records an empty body.
        bodies[in.stream];
        break;
      case k_data: {
        const auto data = data_of(in);
        std::string& body = bodies[in.stream];
        // Malformed padding, or a body that would pass the bound, ends the connection.
        if (!data || body.size() + data->size() > k_max_body_bytes) return;
        body += *data;
        // Flow control counts the whole payload, padding included, so that whole size is returned
        // to both windows. A 100-byte padded frame gives back 100 on stream 0 and 100 on its own
        // stream. Empty frames are skipped because a zero increment is not allowed.
        if (!in.payload.empty()) {
          const std::string opened = u32_payload(static_cast<std::uint32_t>(in.payload.size()));
          reply = frame(k_window_update, 0, 0, opened) +
                  frame(k_window_update, 0, in.stream, opened);
        }
        break;
      }
      default:
        break;
    }
    // The RST_STREAM goes out after any WINDOW_UPDATEs, in the same write. The erase means the
    // stream's body cannot carry over into a later frame.
    if ((in.type == k_headers || in.type == k_data) && (in.flags & k_end_stream) != 0) {
      on_request(std::move(bodies[in.stream]));
      bodies.erase(in.stream);
      reply += frame(k_rst_stream, 0, in.stream, u32_payload(error_code));
    }
    if (!reply.empty() && !send_all(fd, reply)) return;
  }
}

}  // namespace
}  // namespace h2c

class H2cResetServer::Impl {
 public:
  // If any step fails, port_ stays 0: is_listening returns false and no accept thread is started.
  explicit Impl(std::uint32_t error_code) : error_code_(error_code) {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener_ < 0) return;
    sockaddr_in where{};
    where.sin_family = AF_INET;
    where.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof where;
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&where), sizeof where) != 0 ||
        ::listen(listener_, SOMAXCONN) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&where), &size) != 0) {
      return;
    }
    port_ = ntohs(where.sin_port);
    accept_thread_ = std::thread([this] { accept_loop(); });
  }

  // The order matters: the accept thread is joined first, so connections_ stops growing before it
  // is walked without mutex_.
  ~Impl() {
    stopping_ = true;
    // Shutting the listening socket down wakes the blocked accept.
    if (listener_ >= 0) ::shutdown(listener_, SHUT_RDWR);
    if (accept_thread_.joinable()) accept_thread_.join();
    for (h2c::Connection& connection : connections_) {
      std::lock_guard lock(connection.mutex);
      if (connection.fd >= 0) ::shutdown(connection.fd, SHUT_RDWR);
    }
    for (h2c::Connection& connection : connections_) connection.thread.join();
    if (listener_ >= 0) ::close(listener_);
  }

  bool is_listening() const { return port_ != 0; }
  int port() const { return port_; }
  std::vector<std::string> requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
  }

 private:
  void accept_loop() {
    while (!stopping_) {
      const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      // A client accepted just as stopping begins is closed unserved.
      if (client < 0 || stopping_) {
        if (client >= 0) ::close(client);
        return;
      }
      std::lock_guard lock(mutex_);
      h2c::Connection& connection = connections_.emplace_back();
      connection.fd = client;
      connection.thread = std::thread([this, &connection] {
        h2c::serve(connection.fd, error_code_, stopping_, [this](std::string body) {
          std::lock_guard recording(mutex_);
          requests_.push_back(std::move(body));
        });
        // Closing under connection.mutex keeps the destructor's shutdown from reaching a
        // descriptor that has already been closed and perhaps reused.
        std::lock_guard closing(connection.mutex);
        ::close(connection.fd);
        connection.fd = -1;
      });
    }
  }

  const std::uint32_t error_code_;
  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::thread accept_thread_;
  mutable std::mutex mutex_;  // guards connections_ and requests_
  std::list<h2c::Connection> connections_;
  std::vector<std::string> requests_;
};

H2cResetServer::H2cResetServer(std::uint32_t error_code)
    : impl_(std::make_unique<Impl>(error_code)) {}

H2cResetServer::~H2cResetServer() = default;

bool H2cResetServer::is_listening() const { return impl_->is_listening(); }

std::string H2cResetServer::address() const {
  // Host and port only, with no scheme.
  return "127.0.0.1:" + std::to_string(impl_->port());
}

std::vector<std::string> H2cResetServer::requests() const { return impl_->requests(); }

}  // namespace qel::testing
