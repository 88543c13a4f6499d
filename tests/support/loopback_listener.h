#pragma once

// The listening half of the loopback test servers built on Boost.Asio (so for the sources of
// qel_test_servers only): a socket on 127.0.0.1 whose accepted connections each run on a thread
// of their own, and a stop that ends them all; and the TLS context of a server's identity.

#include <atomic>
#include <functional>
#include <list>
#include <mutex>
#include <thread>
#include <utility>  // Boost 1.74's asio uses std::exchange without including it
#include <vector>

#include <boost/asio.hpp>
#include <boost/asio/ssl.hpp>

#include "tests/support/http_test_server.h"

namespace qel::test_support {

// One accepted connection, as the listener keeps track of it to end it when it stops.
struct ServedConnection {
  std::thread thread;
  int number = 0;  // counted from 0 in the order the listener accepted them
  int fd = -1;
  std::atomic<bool> done{false};  // the socket is closed
  std::mutex mutex;  // guards stop_hooks, and closing the socket against stopping
  // Run when the listener stops while the connection is open, before its socket is shut down:
  // a server blocked on something other than the socket uses them to wake up.
  std::vector<std::function<void()>> stop_hooks;
};

class LoopbackListener {
 public:
  using Socket = boost::asio::ip::tcp::socket;
  // Serves one connection on its thread; the listener closes the socket when it returns. Over
  // TLS, a stream on the socket by reference (`ssl::stream<Socket&>`) leaves it to the listener.
  using Serve = std::function<void(Socket& socket, ServedConnection& connection)>;

  // Listens on 127.0.0.1 and `port` (0: the system picks one), and serves each connection it
  // accepts with `serve`, the socket set to send without delay.
  LoopbackListener(int port, Serve serve);
  // Stops accepting, runs each open connection's stop hooks, shuts its socket down and waits for
  // every thread.
  ~LoopbackListener();
  LoopbackListener(const LoopbackListener&) = delete;
  LoopbackListener& operator=(const LoopbackListener&) = delete;

  // False when the port could not be bound.
  bool is_listening() const;
  int port() const;
  // The connections accepted so far.
  int accepted() const;
  // Closes `socket` and marks its connection done, both under the connection's lock: a socket
  // closed meanwhile may have given its number away to another one, which stopping would end.
  static void close(Socket& socket, ServedConnection& connection);

 private:
  void accept_loop();
  // Joins the threads of connections that have ended (the list lock is held).
  void reap_finished();

  Serve serve_;
  boost::asio::io_context io_;  // sockets only: every call here blocks
  boost::asio::ip::tcp::acceptor acceptor_;
  int port_ = 0;
  bool listening_ = false;
  std::atomic<bool> stopping_{false};
  std::atomic<int> accepted_{0};
  std::thread accept_thread_;
  std::mutex connections_mutex_;
  std::list<ServedConnection> connections_;
};

// A TLS server context with `identity`.
boost::asio::ssl::context make_server_context(const TlsIdentity& identity);

}  // namespace qel::test_support
