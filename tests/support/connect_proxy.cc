#include "tests/support/connect_proxy.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <list>
#include <mutex>
#include <string_view>
#include <thread>

#include <openssl/ssl.h>

#include "tests/support/loopback_listener.h"

namespace qel::test_support {
namespace {

constexpr std::size_t k_max_head_bytes = 8 * 1024;

// A socket on 127.0.0.1 connected to `port`; -1 when it cannot be.
int connect_loopback(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_in where{};
  where.sin_family = AF_INET;
  where.sin_port = htons(static_cast<std::uint16_t>(port));
  where.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&where), sizeof where) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

bool send_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t sent = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(sent));
  }
  return true;
}

// The client's side of a tunnel: its socket, through TLS when the proxy has it.
struct ClientSide {
  int fd = -1;
  SSL* tls = nullptr;

  // Up to `size` bytes; 0 at the end, below 0 on failure.
  ssize_t read(char* buffer, std::size_t size) const {
    if (tls == nullptr) return ::recv(fd, buffer, size, 0);
    const int got = SSL_read(tls, buffer, static_cast<int>(size));
    return got > 0 ? got : (SSL_get_error(tls, got) == SSL_ERROR_ZERO_RETURN ? 0 : -1);
  }
  bool write(std::string_view bytes) const {
    if (tls == nullptr) return send_all(fd, bytes);
    return bytes.empty() || SSL_write(tls, bytes.data(), static_cast<int>(bytes.size())) > 0;
  }
  // Bytes already read from the socket and held by TLS: poll would not show them.
  bool has_pending() const { return tls != nullptr && SSL_pending(tls) > 0; }
};

// The port of a "CONNECT 127.0.0.1:PORT HTTP/1.1" request line; 0 for anything else.
int target_port(std::string_view head, std::string& target) {
  constexpr std::string_view k_prefix = "CONNECT 127.0.0.1:";
  if (!head.starts_with(k_prefix)) return 0;
  const std::size_t end = head.find(' ', k_prefix.size());
  if (end == std::string_view::npos) return 0;
  target = std::string(head.substr(8, end - 8));
  int port = 0;
  for (const char c : head.substr(k_prefix.size(), end - k_prefix.size())) {
    if (c < '0' || c > '9' || port > 65535) return 0;
    port = port * 10 + (c - '0');
  }
  return port <= 65535 ? port : 0;
}

// Copies bytes both ways until either side ends or fails.
void relay(const ClientSide& client, int server) {
  char buffer[16 * 1024];
  pollfd watched[2] = {{client.fd, POLLIN, 0}, {server, POLLIN, 0}};
  for (;;) {
    if (!client.has_pending() && ::poll(watched, 2, -1) < 0) return;
    if (watched[0].revents != 0 || client.has_pending()) {
      watched[0].revents = 0;
      const ssize_t got = client.read(buffer, sizeof buffer);
      if (got <= 0 || !send_all(server, std::string_view(buffer, static_cast<std::size_t>(got)))) {
        return;
      }
    }
    if (watched[1].revents != 0) {
      watched[1].revents = 0;
      const ssize_t got = ::recv(server, buffer, sizeof buffer, 0);
      if (got <= 0 || !client.write(std::string_view(buffer, static_cast<std::size_t>(got)))) {
        return;
      }
    }
  }
}

struct Tunnel {
  std::thread thread;
  std::mutex mutex;  // guards the descriptors against stopping
  int client = -1;
  int server = -1;
};

}  // namespace

class ConnectProxy::Impl {
 public:
  explicit Impl(const std::optional<TlsIdentity>& tls) {
    if (tls) tls_.emplace(make_server_context(*tls));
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

  ~Impl() {
    stopping_ = true;
    // Shutting the listening socket down wakes the blocked accept.
    if (listener_ >= 0) ::shutdown(listener_, SHUT_RDWR);
    if (accept_thread_.joinable()) accept_thread_.join();
    for (Tunnel& tunnel : tunnels_) {
      std::lock_guard lock(tunnel.mutex);
      if (tunnel.client >= 0) ::shutdown(tunnel.client, SHUT_RDWR);
      if (tunnel.server >= 0) ::shutdown(tunnel.server, SHUT_RDWR);
    }
    for (Tunnel& tunnel : tunnels_) tunnel.thread.join();
    if (listener_ >= 0) ::close(listener_);
  }

  bool is_listening() const { return port_ != 0; }
  bool is_tls() const { return tls_.has_value(); }
  int port() const { return port_; }
  std::vector<std::string> targets() const {
    std::lock_guard lock(mutex_);
    return targets_;
  }

 private:
  void accept_loop() {
    while (!stopping_) {
      const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (client < 0 || stopping_) {
        if (client >= 0) ::close(client);
        return;
      }
      std::lock_guard lock(mutex_);
      Tunnel& tunnel = tunnels_.emplace_back();
      tunnel.client = client;
      tunnel.thread = std::thread([this, &tunnel] { serve(tunnel); });
    }
  }

  void serve(Tunnel& tunnel) {
    // OpenSSL writes to the socket without MSG_NOSIGNAL: a client that left would otherwise
    // stop the whole test process. Blocked on this thread, the signal only fails the write.
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
    ClientSide client{tunnel.client};
    if (tls_) {
      client.tls = SSL_new(tls_->native_handle());
      if (client.tls == nullptr || SSL_set_fd(client.tls, tunnel.client) != 1 ||
          SSL_accept(client.tls) != 1) {
        return end(tunnel, client);
      }
    }
    std::string head;
    char buffer[1024];
    while (head.find("\r\n\r\n") == std::string::npos && head.size() < k_max_head_bytes) {
      const ssize_t got = client.read(buffer, sizeof buffer);
      if (got <= 0) return end(tunnel, client);
      head.append(buffer, static_cast<std::size_t>(got));
    }
    // A head that does not end within the bound is refused: what follows it is unknown.
    const std::size_t head_end = head.find("\r\n\r\n");
    if (head_end == std::string::npos) {
      client.write("HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\n\r\n");
      return end(tunnel, client);
    }
    std::string target;
    const int port = target_port(head, target);
    const int server = port == 0 ? -1 : connect_loopback(port);
    if (server < 0) {
      client.write("HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\n\r\n");
      return end(tunnel, client);
    }
    {
      std::lock_guard lock(mutex_);
      targets_.push_back(target);
    }
    {
      std::lock_guard lock(tunnel.mutex);
      tunnel.server = server;
    }
    if (stopping_) return end(tunnel, client);
    // Bytes the client sent after the head already belong to the tunnel.
    const std::string early = head.substr(head_end + 4);
    if (client.write("HTTP/1.1 200 Connection established\r\n\r\n") &&
        send_all(server, early)) {
      relay(client, server);
    }
    end(tunnel, client);
  }

  // Closes both sides; over TLS the proxy's own close_notify goes first.
  static void end(Tunnel& tunnel, const ClientSide& client) {
    if (client.tls != nullptr) {
      SSL_shutdown(client.tls);
      SSL_free(client.tls);
    }
    std::lock_guard lock(tunnel.mutex);
    ::close(tunnel.client);
    if (tunnel.server >= 0) ::close(tunnel.server);
    tunnel.client = tunnel.server = -1;
  }

  std::optional<boost::asio::ssl::context> tls_;  // with TLS: the proxy's own identity
  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::thread accept_thread_;
  mutable std::mutex mutex_;  // guards tunnels_ and targets_
  std::list<Tunnel> tunnels_;
  std::vector<std::string> targets_;
};

ConnectProxy::ConnectProxy() : ConnectProxy(std::nullopt) {}

ConnectProxy::ConnectProxy(std::optional<TlsIdentity> tls) : impl_(std::make_unique<Impl>(tls)) {}

ConnectProxy::~ConnectProxy() = default;

bool ConnectProxy::is_listening() const { return impl_->is_listening(); }

std::string ConnectProxy::address() const {
  return std::string(impl_->is_tls() ? "https" : "http") + "://127.0.0.1:" +
         std::to_string(impl_->port());
}

std::vector<std::string> ConnectProxy::tunnels() const { return impl_->targets(); }

}  // namespace qel::test_support
