#pragma once

// A port of 127.0.0.1 that refuses every connection and stays the test's own while it runs: a
// socket is bound to it and never listens. A port merely freed (a server's, after it stopped)
// may be taken by another process meanwhile and answer.

namespace qel::test_support {

class RefusingPort {
 public:
  // Binds a socket to a port the system picks; port() is 0 when it could not.
  RefusingPort();
  // Closes the socket, giving the port back.
  ~RefusingPort();
  RefusingPort(const RefusingPort&) = delete;
  RefusingPort& operator=(const RefusingPort&) = delete;

  // The port, where every connection is refused.
  int port() const { return port_; }

 private:
  int fd_ = -1;
  int port_ = 0;
};

}  // namespace qel::test_support
