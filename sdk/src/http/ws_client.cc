#include "sdk/src/http/ws_client.h"

#include <cstdio>
#include <thread>

#include "sdk/src/http/ws_reader.h"
#include "sdk/src/http/ws_tls.h"

namespace qel {

WSClient::WSClient(std::string uri) : uri_(std::move(uri)) {}

Result<WSClient> WSClient::new_with_ca_cert(std::string uri, std::string_view pem) {
  boost::asio::ssl::context context = default_tls_client_context();
  boost::system::error_code code;
  context.add_certificate_authority(boost::asio::buffer(pem.data(), pem.size()), code);
  if (code) return fail(WsError{"TLS error: " + code.message(), {}});
  WSClient client(std::move(uri));
  client.connector_ = std::make_shared<const WsTlsConnector>(std::move(context));
  return client;
}

std::shared_ptr<WsChannel> WSClient::start_reader(std::string_view topic,
                                                  sdk::RequestEnvelope envelope) const {
  auto channel = std::make_shared<WsChannel>();
  // The thread owns copies of all it uses, so it may outlive the client and the stream.
  auto reader = [uri = uri_, topic = std::string(topic), envelope = std::move(envelope),
                 channel, connector = connector_]() mutable {
    auto ended = observe_msgs(uri, topic, envelope, *channel, connector);
    // Let go of the TLS configuration before the stream ends: once the consumer has seen the
    // end, nothing of it is still being freed on this thread (the process may be exiting).
    connector.reset();
    if (!ended) {
      // A connection that broke while listening has described itself already.
      if (!ended.error().was_listening) {
        const std::string line = "Failed to spawn WebSocket client thread: " +
                                 ended.error().error.to_string() + "\n";
        std::fwrite(line.data(), 1, line.size(), stderr);
        std::fflush(stderr);
      }
      channel->finish(std::move(ended.error().error));
      return;
    }
    channel->finish();
  };
  try {
    std::thread(std::move(reader)).detach();
  } catch (const std::system_error& error) {
    channel->finish(WsError{std::string("cannot start the reader thread: ") + error.what(), {}});
  }
  return channel;
}

}  // namespace qel
