#include "tests/support/loopback_listener.h"

#include <sys/socket.h>

namespace qel::test_support {
namespace {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

}  // namespace

// Any failing step leaves is_listening false, port 0 and no accept thread; with port 0,
// local_endpoint gives the port the system picked.
LoopbackListener::LoopbackListener(int port, Serve serve)
    : serve_(std::move(serve)), acceptor_(io_) {
  boost::system::error_code error;
  const tcp::endpoint where(asio::ip::make_address("127.0.0.1"),
                            static_cast<unsigned short>(port));
  acceptor_.open(where.protocol(), error);
  if (!error) acceptor_.set_option(tcp::acceptor::reuse_address(true), error);
  if (!error) acceptor_.bind(where, error);
  if (!error) acceptor_.listen(asio::socket_base::max_listen_connections, error);
  if (error) return;
  port_ = acceptor_.local_endpoint().port();
  listening_ = true;
  accept_thread_ = std::thread([this] { accept_loop(); });
}

LoopbackListener::~LoopbackListener() {
  // stopping_ is set before the wake-up, so the accept loop returns instead of accepting again.
  stopping_ = true;
  // Shutting the listening socket down wakes the blocked accept.
  if (listening_) ::shutdown(acceptor_.native_handle(), SHUT_RDWR);
  if (accept_thread_.joinable()) accept_thread_.join();
  std::lock_guard lock(connections_mutex_);
  for (auto& connection : connections_) {
    // Hooks are copied under the connection's lock and run without it, so a hook that takes that
    // lock, such as a peer's reset, cannot deadlock.
    std::vector<std::function<void()>> hooks;
    {
      std::lock_guard hooks_lock(connection.mutex);
      hooks = connection.stop_hooks;
    }
    for (auto& hook : hooks) hook();
    // Only sockets not yet closed are shut down, under the same lock that close() takes, so a
    // reused descriptor number is never touched. The shutdown makes blocked reads and writes fail,
    // so each serve returns.
    std::lock_guard closing(connection.mutex);
    if (!connection.done) ::shutdown(connection.fd, SHUT_RDWR);
  }
  for (auto& connection : connections_) connection.thread.join();
}

bool LoopbackListener::is_listening() const { return listening_; }

int LoopbackListener::port() const { return port_; }

int LoopbackListener::accepted() const { return accepted_; }

void LoopbackListener::close(Socket& socket, ServedConnection& connection) {
  std::lock_guard lock(connection.mutex);
  boost::system::error_code ignored;
  socket.close(ignored);
  connection.done = true;
}

void LoopbackListener::accept_loop() {
  while (!stopping_) {
    tcp::socket socket(io_);
    boost::system::error_code error;
    acceptor_.accept(socket, error);
    if (error || stopping_) return;
    // As servers in front of an API do: an answer written in pieces (after a TLS 1.3 session
    // ticket, say) is not held back until the client acknowledges the piece before it.
    boost::system::error_code ignored;
    socket.set_option(tcp::no_delay(true), ignored);
    std::lock_guard lock(connections_mutex_);
    reap_finished();
    // A list keeps each element's address while others are added or erased, which the thread's
    // reference to its connection needs; number and fd are set before the thread starts.
    ServedConnection& connection = connections_.emplace_back();
    connection.number = accepted_++;
    connection.fd = socket.native_handle();
    connection.thread = std::thread([this, &connection, socket = std::move(socket)]() mutable {
      serve_(socket, connection);
      close(socket, connection);
    });
  }
}

void LoopbackListener::reap_finished() {
  for (auto it = connections_.begin(); it != connections_.end();) {
    if (it->done) {
      it->thread.join();
      it = connections_.erase(it);
    } else {
      ++it;
    }
  }
}

asio::ssl::context make_server_context(const TlsIdentity& identity) {
  asio::ssl::context context(asio::ssl::context::tls_server);
  context.use_certificate_chain(asio::buffer(identity.certificate_chain));
  context.use_private_key(asio::buffer(identity.private_key), asio::ssl::context::pem);
  return context;
}

}  // namespace qel::test_support
