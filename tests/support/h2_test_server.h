#pragma once

// A bare HTTP/2 server for tests, on 127.0.0.1 and a port the system picks: over TLS, where it
// selects "h2" by ALPN, or in plaintext with prior knowledge (as gRPC speaks to a plaintext
// target). It takes the client's preface, exchanges SETTINGS, acknowledges PINGs, opens the
// flow-control windows again as DATA arrives, and answers each request once it has arrived whole
// (a HEADERS frame, then the DATA frames of its body up to END_STREAM) as a script says: with a
// status, headers and a body (in DATA frames of up to 16 KiB, as the client's flow-control
// windows allow), with its headers alone, with a gRPC message (in either order of its HEADERS
// and DATA), with RST_STREAM and an error code, with a GOAWAY, or not at all. Frames are written
// by hand and header blocks are never decoded: every request is answered the same way, whatever
// it asks for. A client that speaks anything else is answered "HTTP/1.1 505 HTTP Version Not
// Supported" and the connection ends. It counts the connections, the requests it saw and the
// connections it refused so, and keeps the bodies of the requests that arrived whole. A frame
// over 16 KiB, a body over 16 MiB or a 10000th frame ends a connection. Each connection runs on
// a thread of its own; stopping the server ends them all.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tests/support/http_test_server.h"

namespace qel::test_support {

// HTTP/2 error codes, as RST_STREAM and GOAWAY carry them.
inline constexpr std::uint32_t k_h2_no_error = 0;
inline constexpr std::uint32_t k_h2_internal_error = 2;
inline constexpr std::uint32_t k_h2_refused_stream = 7;
inline constexpr std::uint32_t k_h2_cancel = 8;
inline constexpr std::uint32_t k_h2_enhance_your_calm = 11;
inline constexpr std::uint32_t k_h2_inadequate_security = 12;

// A header field as it goes out, name and value unchanged.
using H2Header = std::pair<std::string, std::string>;

// What the server does with one request.
struct H2Answer {
  enum class Kind {
    Ok,           // ":status: `status`" and `headers`, then `body` in DATA frames, the last
                  // of which ends the stream, or else `trailers` in a HEADERS frame that does;
                  // with `is_data_first` the DATA goes first, then one HEADERS with the head
                  // and the trailers that ends the stream (no gRPC server answers so)
    HeadersOnly,  // ":status: `status`" and `headers` in one HEADERS frame that ends the stream
    Reset,        // RST_STREAM with `reset_code`; the connection stays open for further streams
    GoAway,  // GOAWAY with `reset_code` and `go_away_debug`, naming `last_stream`, or else the
             // last stream answered on the connection (0: none); then the connection ends (over
             // TLS a close_notify, then a FIN), or with `is_kept_open` stays open, the request
             // unanswered
    Silent,  // nothing, and PINGs on the connection go unanswered from then on: a peer gone
             // quiet with the connection open
  };
  Kind kind = Kind::Ok;
  std::string body{};
  std::uint32_t reset_code = 0;  // the RST_STREAM's or the GOAWAY's error code
  std::uint16_t status = 200;
  std::vector<H2Header> headers{};  // after ":status", in order
  std::vector<H2Header> trailers{};
  std::optional<std::uint32_t> last_stream{};
  std::string go_away_debug{};
  bool is_kept_open = false;
  // Ok and HeadersOnly: the answer is followed by a GOAWAY NO_ERROR naming its stream and the
  // connection's end, as from a server that gives up a connection once it is idle.
  bool is_last_on_connection = false;
  bool is_data_first = false;  // Ok: the DATA before the HEADERS

  // A 200 with `body`.
  static H2Answer ok(std::string body);
  // An answer with `status`, `headers` after it and `body`.
  static H2Answer with_head(std::uint16_t status, std::vector<H2Header> headers,
                            std::string body);
  // `status` and `headers` alone, ending the stream: no DATA, no trailers.
  static H2Answer headers_only(std::uint16_t status, std::vector<H2Header> headers);
  // The request's stream reset with `code` (k_h2_refused_stream: the server refuses it).
  static H2Answer reset(std::uint32_t code);
  // A GOAWAY NO_ERROR, and the connection's end.
  static H2Answer go_away();
  // A GOAWAY with `code` and `debug` data that names `last_stream` (below the request's stream:
  // the server says it did not process the request); the connection then ends, or stays open.
  static H2Answer go_away(std::uint32_t code, std::string debug, std::uint32_t last_stream,
                          bool keep_open);
  // No answer, and no more PING acknowledgements on the connection.
  static H2Answer silent();
  // A gRPC answer of status OK carrying `message` behind gRPC's 5 bytes of framing, its DATA
  // after its HEADERS or, `is_data_first`, before.
  static H2Answer grpc_message(std::string message, bool is_data_first);
};

// Chooses the answer to a request, given the connection's number and the request's number on
// it, both counted from 0 in the order the server saw them.
using H2Script = std::function<H2Answer(int connection, int request)>;

// A script that answers every request with `answer`.
H2Script answer_always(H2Answer answer);

// A gRPC answer message of `size` zero bytes compressed as `encoding` says ("gzip", or "deflate":
// zlib's format), behind gRPC's 5 bytes of framing with the compressed flag set: about a
// thousandth of `size`.
std::string compressed_grpc_message_of_zeros(std::size_t size, std::string_view encoding);

// The gRPC answer message `message` compressed as `encoding` says ("gzip", or "deflate": zlib's
// format), behind gRPC's 5 bytes of framing with the compressed flag set.
std::string compressed_grpc_message(std::string_view message, std::string_view encoding);

struct H2TestServerOptions {
  std::optional<TlsIdentity> tls{};  // absent: plaintext, with prior knowledge
};

class H2TestServer {
 public:
  // Listens on 127.0.0.1 and a port the system picks, in plaintext.
  explicit H2TestServer(H2Script script);
  H2TestServer(H2Script script, H2TestServerOptions options);
  // Stops serving, ends every connection and waits for their threads.
  ~H2TestServer();
  H2TestServer(const H2TestServer&) = delete;
  H2TestServer& operator=(const H2TestServer&) = delete;

  // False when the port could not be bound.
  bool is_listening() const;
  // "http://127.0.0.1:PORT" ("https://..." with TLS).
  std::string address() const;
  // "127.0.0.1:PORT".
  std::string authority() const;
  // The connections accepted so far.
  int connections() const;
  // The requests (streams that a HEADERS frame opened) received so far, on all connections.
  int requests() const;
  // The connections answered with the 505 so far: each carried a request in another protocol.
  int refused() const;
  // The streams that the connections still served hold state for (a request not yet whole, a
  // flow-control window), as of the last frame each connection handled: a stream that ended,
  // answered or reset, holds none.
  int held_streams() const;
  // The bodies of the requests that arrived whole, in the order they ended; a gRPC request's
  // body is its message behind the 5 bytes of gRPC's framing.
  std::vector<std::string> request_bodies() const;

 private:
  class Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace qel::test_support
