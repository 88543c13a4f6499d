#include "sdk/src/http/ws_client.h"

#include <cstdio>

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

WSClient::Observation WSClient::start_reader(std::string_view topic,
                                             sdk::RequestEnvelope envelope) const {
  auto channel = std::make_shared<WsChannel>();
  // The thread owns copies of all it uses, so it may outlive the stream and this copy of the
  // client.
  auto reader = [uri = uri_, topic = std::string(topic), envelope = std::move(envelope),
                 channel, connector = connector_](WsReaderStop& stop) mutable {
    auto ended = observe_msgs(uri, topic, envelope, *channel, connector, stop);
    // Let go of the TLS configuration before the stream ends: once the consumer has seen the
    // end, nothing of it is still being freed on this thread.
    connector.reset();
    // A reader stopped because its client and streams have gone has no one to tell.
    if (!ended && !stop.is_stopped()) {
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
  if (!readers_->start(std::move(reader))) {
    channel->finish(WsError{"cannot start the reader thread", {}});
  }
  return Observation{channel, readers_};
}

}  // namespace qel
