#pragma once

// A bare HTTP/2 server over TLS for tests, on 127.0.0.1 and a port the system picks: it selects
// "h2" by ALPN, takes the client's preface, exchanges SETTINGS, and answers each request (a
// HEADERS frame, and the DATA frames of its body up to END_STREAM) as a script says: with a 200
// and a body, with RST_STREAM REFUSED_STREAM, or with a GOAWAY that ends the connection. Frames
// are written by hand and header blocks are never decoded: every request is answered the same
// way, whatever it asks for. A client that speaks anything else is answered "HTTP/1.1 505 HTTP
// Version Not Supported" and the connection ends. It counts the connections and the requests
// (HEADERS frames) it saw. Each connection runs on a thread of its own; stopping the server
// ends them all.

#include <functional>
#include <memory>
#include <string>

#include "tests/support/http_test_server.h"

namespace qel::testing {

// What the server does with one request.
struct H2Answer {
  enum class Kind {
    Ok,      // ":status: 200", then `body` in one DATA frame that ends the stream
    Refuse,  // RST_STREAM REFUSED_STREAM; the connection stays open for further streams
    GoAway,  // GOAWAY NO_ERROR naming the last stream answered on the connection (0: none),
             // then the connection ends (close_notify, then FIN)
  };
  Kind kind = Kind::Ok;
  std::string body{};
};

// Chooses the answer to a request, given the connection's number and the request's number on
// it, both counted from 0 in the order the server saw them.
using H2Script = std::function<H2Answer(int connection, int request)>;

class H2TestServer {
 public:
  // Listens on 127.0.0.1 and a port the system picks, over TLS with `identity`.
  H2TestServer(const TlsIdentity& identity, H2Script script);
  // Stops serving, ends every connection and waits for their threads.
  ~H2TestServer();
  H2TestServer(const H2TestServer&) = delete;
  H2TestServer& operator=(const H2TestServer&) = delete;

  // False when the port could not be bound.
  bool is_listening() const;
  // "https://127.0.0.1:PORT".
  std::string address() const;
  // "127.0.0.1:PORT".
  std::string authority() const;
  // The connections accepted so far.
  int connections() const;
  // The requests (HEADERS frames) received so far, on all connections.
  int requests() const;

 private:
  class Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace qel::testing
