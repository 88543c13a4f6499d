/*
 * Serves each accepted connection through the loopback listener. Over TLS a handshake comes first;
 * then one loop reads requests with Beast and turns each into an HttpRequest. An upgrade request
 * goes to the WebSocket handler through a Peer; any other request goes to the HTTP handler for an
 * HttpReply. The reply's flags are checked in a fixed order, from reset down to a plain Beast
 * response, and they decide how the answer is written and how the connection ends. Every path that
 * returns leaves the socket to the listener, which closes it once serve_connection returns.
 */
#include "tests/support/http_test_server.h"

#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>
#include <utility>  // Boost 1.74's asio uses std::exchange without including it

#include <boost/asio.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>

#include "tests/support/loopback_listener.h"

namespace qel::test_support {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using error_code = boost::system::error_code;
using TlsStream = asio::ssl::stream<tcp::socket&>;  // the listener closes the socket

constexpr std::size_t k_body_limit = 64 * 1024 * 1024;

// The cast to unsigned char keeps bytes above 127 in the range that std::tolower accepts.
std::string lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// Names are lowered into a map, so a header sent twice, in the same or a different case, keeps
// only its last value.
HttpRequest to_request(const http::request<http::string_body>& message) {
  HttpRequest request;
  request.method = std::string(message.method_string());
  request.target = std::string(message.target());
  for (const auto& field : message) {
    request.headers[lower(std::string(field.name_string()))] = std::string(field.value());
  }
  request.body = message.body();
  return request;
}

// The WebSocket side of one connection, over a plain or a TLS stream.
template <class Ws>
class Peer final : public WsPeer {
 public:
  // Beast reports control frames only from inside a read, so pongs are recorded here under mutex_
  // and wake wait_for_pong's watchdog; other control frames are ignored.
  Peer(Ws& ws, ServedConnection& connection) : ws_(ws), connection_(connection) {
    ws_.control_callback([this](websocket::frame_type kind, beast::string_view payload) {
      if (kind != websocket::frame_type::pong) return;
      std::lock_guard lock(mutex_);
      pongs_.emplace_back(payload);
      pong_arrived_.notify_all();
    });
  }

  // A fresh buffer per call holds exactly one message; any error, the closing handshake included,
  // reads as the end.
  std::optional<std::string> read() override {
    beast::flat_buffer buffer;
    error_code error;
    ws_.read(buffer, error);
    if (error) return std::nullopt;
    return beast::buffers_to_string(buffer.data());
  }
  bool write_binary(std::string_view payload) override { return write(payload, true); }
  bool write_text(std::string_view payload) override { return write(payload, false); }
  bool ping(std::string_view payload) override {
    error_code error;
    ws_.ping(websocket::ping_data(payload.data(), payload.size()), error);
    return !error;
  }
  void close() override {
    error_code error;
    ws_.close(websocket::close_code::normal, error);
  }
  // Lingering with a zero timeout makes the close send RST. Done is set under the connection's
  // lock, so a stopping listener will not shut down a descriptor number that has since been given
  // back.
  void reset() override {
    auto& socket = beast::get_lowest_layer(ws_);
    std::lock_guard lock(connection_.mutex);
    error_code ignored;
    socket.set_option(asio::socket_base::linger(true, 0), ignored);  // RST, not FIN
    socket.close(ignored);
    connection_.done = true;
  }
  bool write_raw(std::string_view bytes) override {
    error_code error;
    asio::write(ws_.next_layer(), asio::buffer(bytes.data(), bytes.size()), error);
    return !error;
  }
  // The frame goes through next_layer, so over TLS it is encrypted, but the socket is then closed
  // without a close_notify.
  void close_abruptly() override {
    write_raw(std::string_view("\x88\x02\x03\xe8", 4));  // close, 1000, unmasked
    auto& socket = beast::get_lowest_layer(ws_);
    std::lock_guard lock(connection_.mutex);
    error_code ignored;
    socket.close(ignored);
    connection_.done = true;
  }
  // Each pass polls only for what is left of the deadline, so an interrupted poll (EINTR) retries
  // with the remainder: a 500 ms bound with 120 ms spent leaves 380.
  bool wait_for_client_to_end(int bound_ms) override {
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(bound_ms);
    for (;;) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return false;
      // Data from the client is left unread: only its end of the connection counts.
      pollfd watched{beast::get_lowest_layer(ws_).native_handle(), POLLRDHUP, 0};
      const int ready = ::poll(&watched, 1, static_cast<int>(left.count()));
      if (ready > 0) return true;  // POLLRDHUP, or POLLHUP / POLLERR
      if (ready < 0 && errno != EINTR) return false;
    }
  }
  std::vector<std::string> pongs() const override {
    std::lock_guard lock(mutex_);
    return pongs_;
  }
  std::vector<std::string> wait_for_pong(int bound_ms) override {
    // Pongs are only seen while reading; a watchdog ends the read once one came (or in time).
    std::thread watchdog([this, bound_ms] {
      std::unique_lock lock(mutex_);
      pong_arrived_.wait_for(lock, std::chrono::milliseconds(bound_ms),
                             [this] { return !pongs_.empty(); });
      ::shutdown(beast::get_lowest_layer(ws_).native_handle(), SHUT_RD);
    });
    // The read blocks until the watchdog's SHUT_RD makes it fail; a data message may end it sooner
    // (its payload is dropped), and the join then waits for the watchdog to finish.
    read();
    watchdog.join();
    return pongs();
  }
  void on_server_stop(std::function<void()> stop) override {
    std::lock_guard lock(connection_.mutex);
    connection_.stop_hooks.push_back(std::move(stop));
  }

 private:
  // binary() sets the opcode of every later message, so each write sets it again.
  bool write(std::string_view payload, bool binary) {
    error_code error;
    ws_.binary(binary);
    ws_.write(asio::buffer(payload.data(), payload.size()), error);
    return !error;
  }

  Ws& ws_;
  ServedConnection& connection_;
  mutable std::mutex mutex_;
  std::condition_variable pong_arrived_;
  std::vector<std::string> pongs_;
};

}  // namespace

// The name is lowered like the stored keys, so the lookup ignores case.
std::optional<std::string> HttpRequest::header(std::string name) const {
  auto found = headers.find(lower(std::move(name)));
  if (found == headers.end()) return std::nullopt;
  return found->second;
}

class HttpTestServer::Impl {
 public:
  // options_ is declared before tls_, so tls_ reads the moved-in options; a PEM identity that
  // cannot be loaded makes make_server_context throw out of this constructor.
  Impl(HttpHandler handler, HttpTestServerOptions options)
      : handler_(std::move(handler)),
        options_(std::move(options)),
        tls_(options_.tls ? std::optional(make_server_context(*options_.tls)) : std::nullopt),
        listener_(options_.port, [this](tcp::socket& socket, ServedConnection& connection) {
          serve_connection(socket, connection);
        }) {}

  bool is_listening() const { return listener_.is_listening(); }
  int port() const { return listener_.port(); }
  bool is_tls() const { return tls_.has_value(); }

 private:
  // A failed handshake returns at once, and the listener then closes the socket.
  void serve_connection(tcp::socket& socket, ServedConnection& connection) {
    if (!tls_) {
      serve(socket, connection);
      return;
    }
    TlsStream stream(socket, *tls_);
    error_code error;
    stream.handshake(asio::ssl::stream_base::server, error);
    if (!error) serve(stream, connection);
  }

  // Answers requests until the client closes or asks to close, or hands the connection to the
  // WebSocket handler.
  template <class Stream>
  void serve(Stream& stream, ServedConnection& connection) {
    // The buffer outlives each request, so bytes read past one request (a pipelined next one) are
    // parsed on the next pass; each message needs a parser of its own.
    beast::flat_buffer buffer;
    for (;;) {
      http::request_parser<http::string_body> parser;
      // A body over 64 MiB makes the read fail and ends the connection unanswered.
      parser.body_limit(k_body_limit);
      error_code error;
      http::read(stream, buffer, parser, error);
      if (error) return;
      http::request<http::string_body> message = parser.release();
      if (options_.ws_handler && websocket::is_upgrade(message)) {
        // The WebSocket stream and the Peer borrow the stream and live on this frame, so the
        // connection ends when the handler returns.
        websocket::stream<Stream&> ws(stream);
        ws.accept(message, error);
        if (error) return;
        Peer<websocket::stream<Stream&>> peer(ws, connection);
        options_.ws_handler(to_request(message), peer);
        return;
      }
      HttpReply reply = handler_(to_request(message));
      // The first flag set in this order wins: a reply with both raw bytes and chunked, for
      // example, goes out raw.
      if (reply.reset) {
        error_code ignored;
        beast::get_lowest_layer(stream).set_option(asio::socket_base::linger(true, 0), ignored);
        return;  // closing the socket now sends RST, not FIN
      }
      if (reply.silent_after_head) {
        write_head_then_wait(stream, reply);
        return;
      }
      // Returning unanswered lets the listener's close send a FIN.
      if (reply.close_unanswered) return;
      // A close-framed answer has neither a length nor chunks, so only the connection's end marks
      // where its body stops.
      if (!reply.raw.empty() || reply.close_framed) {
        const std::string bytes =
            reply.close_framed ? head_lines(reply) + "Connection: close\r\n\r\n" + reply.body
                               : reply.raw;
        asio::write(stream, asio::buffer(bytes), error);
        if (error) return;
        if (reply.open_after_raw) {
          drop_until_end(stream);
        } else if (reply.without_close_notify) {
          beast::get_lowest_layer(stream).shutdown(tcp::socket::shutdown_send, error);
        } else {
          close_cleanly(stream);
        }
        return;
      }
      // Beast refuses a body after an informational head: written by hand.
      if (reply.filler_bytes > 0 || reply.chunked || reply.status < 200) {
        write_streamed(stream, reply);
        return;
      }
      // Half is taken by integer division: an 11-byte body is announced as 11 and 5 bytes go out,
      // then the listener's close cuts it.
      if (reply.cut_short) {
        const std::string head = "HTTP/1.1 " + std::to_string(reply.status) +
                                 " OK\r\nContent-Length: " + std::to_string(reply.body.size()) +
                                 "\r\n\r\n";
        asio::write(stream, asio::buffer(head + reply.body.substr(0, reply.body.size() / 2)),
                    error);
        return;
      }
      http::response<http::string_body> response;
      response.version(11);
      response.result(static_cast<unsigned>(reply.status));
      if (!reply.content_type.empty()) response.set(http::field::content_type, reply.content_type);
      for (const auto& [name, value] : reply.headers) response.insert(name, value);
      // prepare_payload sets Content-Length from the body. keep_alive follows the request, so a
      // request that asks to close gets its connection ended below.
      response.keep_alive(message.keep_alive());
      response.body() = std::move(reply.body);
      response.prepare_payload();
      http::write(stream, response, error);
      if (error || !response.keep_alive() || reply.after_answer == HttpReply::AfterAnswer::Close) {
        beast::get_lowest_layer(stream).shutdown(tcp::socket::shutdown_send, error);
        return;
      }
      // The next request is read with the same buffer, which may already hold it; it is handed to
      // on_dropped and left unanswered, and the listener then closes.
      if (reply.after_answer == HttpReply::AfterAnswer::DropNextRequest) {
        http::request_parser<http::string_body> next;
        next.body_limit(k_body_limit);
        http::read(stream, buffer, next, error);
        if (!error && options_.on_dropped) options_.on_dropped(to_request(next.get()));
        return;
      }
    }
  }

  // Ends the connection as a server that means to: a close_notify first over TLS (waiting for
  // the client's own, or for its end of the connection), then a FIN.
  static void close_cleanly(tcp::socket& socket) {
    error_code ignored;
    socket.shutdown(tcp::socket::shutdown_send, ignored);
  }
  // Asio's TLS shutdown sends close_notify and waits for the peer's, or fails when the peer
  // leaves; either way the FIN follows.
  static void close_cleanly(TlsStream& stream) {
    error_code ignored;
    stream.shutdown(ignored);
    close_cleanly(stream.next_layer());
  }

  // The status line of `reply`, its content type and its further headers, each ending a line.
  static std::string head_lines(const HttpReply& reply) {
    // obsolete_reason gives the standard reason phrase for the status, for example Not Found for
    // 404.
    const auto reason = http::obsolete_reason(static_cast<http::status>(reply.status));
    std::string head =
        "HTTP/1.1 " + std::to_string(reply.status) + " " + std::string(reason) + "\r\n";
    if (!reply.content_type.empty()) head += "Content-Type: " + reply.content_type + "\r\n";
    for (const auto& [name, value] : reply.headers) head += name + ": " + value + "\r\n";
    return head;
  }

  // Writes the head of `reply` and then nothing, reading and dropping whatever comes until the
  // client ends the connection or the server stops (it shuts the socket down).
  template <class Stream>
  static void write_head_then_wait(Stream& stream, const HttpReply& reply) {
    error_code error;
    // The blank line ends the head. With no length or chunking announced, the client cannot tell
    // where a body would end.
    asio::write(stream, asio::buffer(head_lines(reply) + "\r\n"), error);
    if (!error) drop_until_end(stream);
  }

  // Reads and drops whatever comes until the client ends the connection or the server stops.
  template <class Stream>
  static void drop_until_end(Stream& stream) {
    error_code error;
    // Any read error ends the loop: either the client's end of stream or the listener's shutdown
    // on stop.
    char sink[4096];
    while (!error) stream.read_some(asio::buffer(sink), error);
  }

  // Writes `reply` by hand: its head, its body and filler, by length or in chunks, while the
  // client takes them; a client that stops reading (or leaves) ends it.
  template <class Stream>
  static void write_streamed(Stream& stream, const HttpReply& reply) {
    std::string head = head_lines(reply);
    // The length counts body and filler together: 10 body bytes and 100000 filler bytes are
    // announced as 100010.
    head += reply.chunked ? std::string("Transfer-Encoding: chunked\r\n")
                          : "Content-Length: " +
                                std::to_string(reply.body.size() + reply.filler_bytes) + "\r\n";
    head += "Connection: close\r\n\r\n";
    error_code error;
    asio::write(stream, asio::buffer(head), error);
    // Empty pieces are skipped because a zero-size chunk would end a chunked body; once a write
    // has failed, every later piece is skipped too.
    const auto send = [&](std::string_view piece) {
      if (error || piece.empty()) return;
      if (reply.chunked) {
        char size[20];
        // Chunk sizes are written in hex: a 65536-byte piece starts with 10000.
        std::snprintf(size, sizeof size, "%zx\r\n", piece.size());
        asio::write(stream, asio::buffer(std::string(size)), error);
      }
      if (!error) asio::write(stream, asio::buffer(piece.data(), piece.size()), error);
      if (!error && reply.chunked) asio::write(stream, asio::buffer("\r\n", 2), error);
    };
    send(reply.body);
    const std::string filler(64 * 1024, 'x');
    // Filler goes out in 64 KiB pieces, each write blocking until the client takes it: 100000
    // filler bytes go as 65536, then 34464.
    for (std::uint64_t left = reply.filler_bytes; left > 0 && !error;) {
      const auto piece =
          static_cast<std::size_t>(std::min<std::uint64_t>(left, filler.size()));
      send(std::string_view(filler).substr(0, piece));
      left -= piece;
    }
    // The zero-size chunk ends a chunked body; the send-side shutdown runs even after an error.
    if (!error && reply.chunked) asio::write(stream, asio::buffer("0\r\n\r\n", 5), error);
    beast::get_lowest_layer(stream).shutdown(tcp::socket::shutdown_send, error);
  }

  HttpHandler handler_;
  HttpTestServerOptions options_;
  std::optional<asio::ssl::context> tls_;
  // Being last, it is also destroyed first: its destructor joins every connection thread before
  // the handler, the options and the TLS context go.
  LoopbackListener listener_;  // last: its connections use everything above
};

HttpTestServer::HttpTestServer(HttpHandler handler)
    : HttpTestServer(std::move(handler), HttpTestServerOptions{}) {}

HttpTestServer::HttpTestServer(HttpHandler handler, HttpTestServerOptions options)
    : impl_(std::make_unique<Impl>(std::move(handler), std::move(options))) {}

HttpTestServer::~HttpTestServer() = default;

bool HttpTestServer::is_listening() const { return impl_->is_listening(); }

int HttpTestServer::port() const { return impl_->port(); }

std::string HttpTestServer::address() const {
  return std::string(impl_->is_tls() ? "https" : "http") + "://127.0.0.1:" +
         std::to_string(port());
}

}  // namespace qel::test_support
