#include "sdk/src/http/ws_reader.h"

#include <cstdio>
#include <optional>
#include <string_view>
#include <utility>  // Boost 1.74's asio uses std::exchange without including it

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/host_name_verification.hpp>
#include <boost/asio/ssl/stream.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <openssl/ssl.h>

#include "codecs/src/debug_escape.h"
#include "curl_support/src/curl_support.h"
#include "protos/src/codec.h"
#include "sdk/src/http/ws_tls.h"

namespace qel {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using error_code = boost::system::error_code;

// One failure of the connection: the stage it happened in and the library's error.
struct Failure {
  std::string_view stage;  // "URL", "IO", "TLS", "WebSocket"
  std::string message;
  std::optional<error_code> code{};

  WsError to_error() const { return WsError{std::string(stage) + " error: " + message, {}}; }
  // The structured form: the stage, and the error's category, value and text.
  std::string describe() const {
    std::string out = std::string(stage) + "(Error { ";
    if (code) {
      out += "category: " + debug_string(code->category().name()) +
             ", value: " + std::to_string(code->value()) + ", ";
    }
    return out + "message: " + debug_string(message) + " })";
  }
};

Failure failure(std::string_view stage, const error_code& code) {
  return Failure{stage, code.message(), code};
}

// The TCP socket of an observation: a type of our own, so that the WebSocket layer tears the
// connection down with the `teardown` below (found by argument-dependent lookup). Once watched,
// another thread may shut it down until it is closed.
class WsSocket : public tcp::socket {
 public:
  using tcp::socket::basic_stream_socket;
  WsSocket(const WsSocket&) = delete;
  WsSocket& operator=(const WsSocket&) = delete;
  // Before the socket itself closes.
  ~WsSocket() { unwatch(); }

  // Lets `stop` end the connection; false when it already has been stopped.
  bool watch(WsReaderStop& stop) {
    if (!stop.watch(native_handle())) return false;
    stop_ = &stop;
    return true;
  }
  void close_watched(error_code& code) {
    unwatch();
    close(code);
  }

 private:
  void unwatch() {
    if (stop_) stop_->unwatch();
    stop_ = nullptr;
  }

  WsReaderStop* stop_ = nullptr;
};

// Ends the connection once the closing handshake is done or the connection has been failed:
// the socket is closed at once. The layer's own teardown first waits for the server to close
// its side (over TLS, for its close_notify), which a misbehaving server may never do.
void teardown(beast::role_type, WsSocket& socket, error_code& code) {
  socket.close_watched(code);
}
void teardown(beast::role_type, asio::ssl::stream<WsSocket>& stream, error_code& code) {
  stream.next_layer().close_watched(code);
}

// Where one observation connects: the parts of the endpoint and the request target.
struct StreamTarget {
  bool tls = false;
  std::string host;  // without the brackets of an IPv6 literal
  std::string port;
  std::string authority;  // for the Host header: as the endpoint writes it
  std::string path;       // the request target
};

std::optional<Failure> parse_target(const std::string& uri, const std::string& topic,
                                    StreamTarget& target) {
  auto loaded = curl_library();
  if (!loaded) return Failure{"URL", std::move(loaded.error())};
  const CurlLibrary& curl = **loaded;
  CurlUrl parsed(curl.url());
  if (!parsed || curl.url_set(parsed.get(), CURLUPART_URL, uri.c_str(),
                              CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK) {
    return Failure{"URL", "invalid URL: " + uri};
  }
  const auto scheme = read_url_part(curl, parsed.get(), CURLUPART_SCHEME);
  if (scheme == "ws") {
    target.port = "80";
  } else if (scheme == "wss") {
    target.tls = true;
    target.port = "443";
  } else {
    return Failure{"URL", "URL scheme not supported"};
  }
  auto host = read_url_part(curl, parsed.get(), CURLUPART_HOST);
  if (!host || host->empty()) return Failure{"URL", "no host name in the URL"};
  target.authority = *host;
  if (auto port = read_url_part(curl, parsed.get(), CURLUPART_PORT)) {
    target.port = *port;
    target.authority += ":" + *port;
  }
  if (host->size() > 1 && host->front() == '[') *host = host->substr(1, host->size() - 2);
  target.host = std::move(*host);
  // The topic begins with a slash: the path carries "observe//accounts", as the ledger expects.
  const auto path = read_url_part(curl, parsed.get(), CURLUPART_PATH);
  target.path = path.value_or("/") + "ledger/ws/observe/" + topic;
  return std::nullopt;
}

// Writes one line to standard error in one piece.
void write_line(const std::string& line) {
  const std::string whole = line + "\n";
  std::fwrite(whole.data(), 1, whole.size(), stderr);
  std::fflush(stderr);
}

// A frame of the server that breaks the WebSocket protocol (a reserved opcode or bit, a masked
// frame, a bad control or close frame, a text that is not UTF-8, an oversized message).
bool is_protocol_error(const error_code& code) {
  return code.category() == make_error_code(websocket::error::closed).category();
}

// Opens the WebSocket connection on a connected stream, sends the envelope and listens;
// `listening` is set once the envelope is sent.
template <class WebSocket>
std::optional<Failure> handshake_and_listen(WebSocket& ws, const StreamTarget& target,
                                            const sdk::RequestEnvelope& envelope,
                                            WsChannel& channel, const WsReaderStop& stop,
                                            bool& listening) {
  // The opening handshake carries no header beyond what RFC 6455 asks for.
  ws.set_option(websocket::stream_base::decorator(
      [](websocket::request_type& request) { request.erase(beast::http::field::user_agent); }));
  error_code code;
  ws.handshake(target.authority, target.path, code);
  if (code) return failure("WebSocket", code);
  ws.binary(true);
  const std::string bytes = protos::encode(envelope);
  ws.write(asio::buffer(bytes), code);
  if (code) return failure("IO", code);

  listening = true;
  bool close_arrived = false;
  ws.control_callback([&close_arrived](websocket::frame_type kind, beast::string_view) {
    if (kind == websocket::frame_type::close) close_arrived = true;
  });
  beast::flat_buffer buffer;
  for (;;) {
    ws.read(buffer, code);
    // Once the server's close frame has arrived, nothing more is expected of the connection:
    // a failure to answer it, or a TLS stream cut without close_notify, is the normal end.
    if (code == websocket::error::closed || (code && close_arrived)) return std::nullopt;
    // A reader stopped because its client and streams have gone: nothing to tell.
    if (code && stop.is_stopped()) return std::nullopt;
    if (code) {
      Failure broken = failure(is_protocol_error(code) ? "Protocol" : "IO", code);
      write_line("Error during listening messages from the WebSocket connection: " +
                 broken.describe());
      return broken;
    }
    const bool binary = ws.got_binary();
    std::string payload = beast::buffers_to_string(buffer.data());
    buffer.consume(buffer.size());
    if (!binary) continue;  // text messages carry nothing for us
    if (!channel.push(std::move(payload))) return std::nullopt;  // the stream was dropped
  }
}

// Connects `socket` and hands it to `stop`; a stopped reader fails here (with any message: the
// failure of a stopped reader is not shown).
std::optional<Failure> connect_tcp(asio::io_context& io, const StreamTarget& target,
                                   WsSocket& socket, WsReaderStop& stop) {
  tcp::resolver resolver(io);
  error_code code;
  auto addresses = resolver.resolve(target.host, target.port, code);
  if (code) return failure("IO", code);
  if (addresses.empty()) return Failure{"IO", "could not resolve to any address"};
  asio::connect(socket, addresses, code);
  if (code) return failure("IO", code);
  if (!socket.watch(stop)) return Failure{"IO", "the client has gone"};
  return std::nullopt;
}

std::optional<Failure> run(const StreamTarget& target, const sdk::RequestEnvelope& envelope,
                           WsChannel& channel,
                           const std::shared_ptr<const WsTlsConnector>& connector,
                           WsReaderStop& stop, bool& listening) {
  asio::io_context io;
  if (!target.tls) {
    websocket::stream<WsSocket> ws(io);
    if (auto failed = connect_tcp(io, target, ws.next_layer(), stop)) return failed;
    return handshake_and_listen(ws, target, envelope, channel, stop, listening);
  }
  std::optional<asio::ssl::context> own;
  if (!connector) own.emplace(default_tls_client_context());
  asio::ssl::context& context = connector ? connector->context() : *own;
  websocket::stream<asio::ssl::stream<WsSocket>> ws(io, context);
  if (auto failed = connect_tcp(io, target, beast::get_lowest_layer(ws), stop)) return failed;
  auto& tls = ws.next_layer();
  tls.set_verify_mode(asio::ssl::verify_peer);
  tls.set_verify_callback(asio::ssl::host_name_verification(target.host));
  // Server name indication (a literal address is no server name).
  error_code not_an_address;
  asio::ip::make_address(target.host, not_an_address);
  if (not_an_address && !SSL_set_tlsext_host_name(tls.native_handle(), target.host.c_str())) {
    return Failure{"TLS", "cannot set the server name"};
  }
  error_code code;
  tls.handshake(asio::ssl::stream_base::client, code);
  if (code) return failure("TLS", code);
  return handshake_and_listen(ws, target, envelope, channel, stop, listening);
}

}  // namespace

asio::ssl::context default_tls_client_context() {
  asio::ssl::context context(asio::ssl::context::tls_client);
  error_code ignored;  // without system roots, every peer fails verification instead
  context.set_default_verify_paths(ignored);
  context.set_verify_mode(asio::ssl::verify_peer);
  return context;
}

tl::expected<void, WsFailure> observe_msgs(const std::string& uri, const std::string& topic,
                                           const sdk::RequestEnvelope& envelope,
                                           WsChannel& channel,
                                           const std::shared_ptr<const WsTlsConnector>& connector,
                                           WsReaderStop& stop) {
  StreamTarget target;
  bool listening = false;
  std::optional<Failure> failed = parse_target(uri, topic, target);
  if (!failed) failed = run(target, envelope, channel, connector, stop, listening);
  if (failed) return tl::unexpected(WsFailure{failed->to_error(), listening});
  return {};
}

}  // namespace qel
