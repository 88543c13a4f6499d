// The event streams of the HTTP client: a loopback server takes the WebSocket handshake and the
// signed request, then sends the fuzzer's bytes as they are, as frames of its own making, and
// ends its side of the connection. The first byte picks the observation. However the frames are
// cut, masked, fragmented, oversized or mixed with control frames, the stream must end (with an
// error item or without) and every item it yields must print.
//
// The server runs in the fuzzer's own thread, one connection per input, so that no server work
// is left running between inputs: the client's reader thread is the only other thread.

#include <sys/socket.h>

#include <memory>
#include <string>
#include <utility>  // Boost 1.74's asio uses std::exchange without including it

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/websocket.hpp>

#include "fuzz/fuzz_check.h"
#include "fuzz/print_all.h"
#include "sdk/src/http/http_client.h"
#include "sdk/src/types/transaction_metrics.h"
#include "signing/src/ed25519.h"
#include "signing/src/key_pair.h"

namespace {

namespace asio = boost::asio;
namespace websocket = boost::beast::websocket;
using tcp = asio::ip::tcp;
using qel::fuzz::check;

struct Loopback {
  Loopback() : acceptor(io, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0)) {
    auto key = qel::signing::Ed25519::new_key_pair(std::nullopt);
    check(key.has_value(), "a key pair for the requests");
    const std::string ws =
        "ws://127.0.0.1:" + std::to_string(acceptor.local_endpoint().port()) + "/";
    client = qel::HttpClient::new_(
        "http://127.0.0.1:1/", qel::WSClient(ws), qel::HttpTransport::new_(),
        qel::signing::DynSignerWrapper(std::make_shared<const qel::signing::KeyPair>(*key)));
  }

  // Accepts the client's connection, takes its handshake and its request, sends `bytes` and
  // ends the sending side. The socket stays open until the client has gone.
  std::unique_ptr<tcp::socket> serve(std::string_view bytes) {
    auto socket = std::make_unique<tcp::socket>(io);
    boost::system::error_code code;
    // libFuzzer's timer signal may interrupt the wait.
    do {
      acceptor.accept(*socket, code);
    } while (code == asio::error::interrupted);
    check(!code, "the client connects");
    websocket::stream<tcp::socket&> ws(*socket);
    ws.accept(code);
    if (!code) {
      boost::beast::flat_buffer request;
      ws.read(request, code);
    }
    asio::write(*socket, asio::buffer(bytes.data(), bytes.size()), code);
    ::shutdown(socket->native_handle(), SHUT_WR);
    return socket;
  }

  asio::io_context io;
  tcp::acceptor acceptor;
  std::shared_ptr<qel::HttpClient> client;
};

// Takes every item of the stream, printing those that decoded. Each frame takes two bytes at
// least and yields one item at most, and one error item may end the stream.
template <class Item>
void drain(qel::Result<qel::Stream<Item>> stream, std::size_t bound) {
  check(stream.has_value(), "an observation starts");
  std::size_t items = 0;
  while (auto item = stream->next()) {
    check(++items <= bound, "the stream ends");
    if (*item) qel::fuzz::print_all(**item);
  }
}

template <class Item>
void observe(Loopback& loopback, qel::Result<qel::Stream<Item>> stream, std::string_view bytes) {
  auto socket = loopback.serve(bytes);
  drain(std::move(stream), bytes.size() / 2 + 1);
  // The stream ends once the client has closed its socket: what it sent last is read here, so
  // that closing ours sends no reset.
  char sink[4096];
  boost::system::error_code code;
  while (!code || code == asio::error::interrupted) socket->read_some(asio::buffer(sink), code);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  static Loopback loopback;
  const std::string_view bytes = qel::fuzz::as_text(data + 1, size - 1);
  const qel::HttpClient& client = *loopback.client;
  switch (data[0] % 4) {
    case 0: observe(loopback, client.observe_transfers({}), bytes); break;
    case 1: observe(loopback, client.observe_accounts({}), bytes); break;
    case 2: {
      observe(loopback, client.observe_actions(qel::AccountFilter<>::name("ping")), bytes);
      break;
    }
    default: observe(loopback, client.observe_metrics({}), bytes); break;
  }
  return 0;
}
