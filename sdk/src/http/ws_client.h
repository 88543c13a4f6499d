#pragma once

// The WebSocket side of the HTTP ledger client: every observation opens a connection of its
// own to "<endpoint>ledger/ws/observe/<topic>", sends its signed envelope as one binary message
// and hands every binary message it receives to the caller's stream, through a bounded queue
// filled by one reader thread per observation (which stops reading while the queue is full).
// Messages are decoded only when the caller takes them. A connection that cannot be opened, or
// breaks, is reported on standard error and ends the stream with an error item; a closing
// handshake ends it quietly. A dropped stream's reader ends at its next message; once the client
// and all its streams have gone, the connections still open are ended and every reader joined.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "sdk/api.pb.h"
#include "sdk/src/error/qel_error.h"
#include "sdk/src/http/ws_channel.h"
#include "sdk/src/http/ws_readers.h"
#include "sdk/src/qel_core_client/stream.h"

namespace qel {

// A TLS client configuration shared by every wss connection of one client (opaque here).
class WsTlsConnector;

class WSClient {
 public:
  // A client for the event-stream endpoint `uri` ("ws://host:port/" or "wss://host:port/");
  // wss connections use the TLS library's default client settings.
  explicit WSClient(std::string uri);
  // The same, with a TLS configuration that also trusts the certificate(s) of `pem`; a WsError
  // when `pem` holds no usable certificate.
  static Result<WSClient> new_with_ca_cert(std::string uri, std::string_view pem);

  // Starts the reader thread of one observation of `topic` ("/accounts") and returns its
  // stream at once (a reader that cannot be started ends it with an error item); `decode`
  // turns each payload into an item when the caller takes it.
  template <class Item>
  Stream<Item> observe_with_request(std::string_view topic, sdk::RequestEnvelope envelope,
                                    std::function<Result<Item>(std::string)> decode) const;

  // The event-stream endpoint's text, as given.
  const std::string& uri() const { return uri_; }

 private:
  // One observation as its stream holds it: the queue its reader fills, and the client's
  // readers, which the stream keeps until it goes.
  struct Observation {
    std::shared_ptr<WsChannel> channel;
    std::shared_ptr<WsReaders> readers;
  };

  // Starts the reader thread and returns the queue it fills.
  Observation start_reader(std::string_view topic, sdk::RequestEnvelope envelope) const;

  std::string uri_;
  std::shared_ptr<const WsTlsConnector> connector_;
  // Shared by the copies of this client and by every stream it made.
  std::shared_ptr<WsReaders> readers_ = std::make_shared<WsReaders>();
};

template <class Item>
Stream<Item> WSClient::observe_with_request(std::string_view topic, sdk::RequestEnvelope envelope,
                                            std::function<Result<Item>(std::string)> decode) const {
  struct Source final : StreamSource<Item> {
    Source(Observation o, std::function<Result<Item>(std::string)> d)
        : readers(std::move(o.readers)), channel(std::move(o.channel)), decode(std::move(d)) {}
    ~Source() override { channel->drop_consumer(); }
    std::optional<Result<Item>> next() override {
      auto element = channel->take();
      if (!element) return std::nullopt;
      if (auto* failure = std::get_if<QelError>(&*element)) return Result<Item>(fail(*failure));
      return decode(std::move(std::get<std::string>(*element)));
    }
    std::shared_ptr<WsReaders> readers;  // goes last: it may wait for the reader
    std::shared_ptr<WsChannel> channel;
    std::function<Result<Item>(std::string)> decode;
  };
  return Stream<Item>(
      std::make_unique<Source>(start_reader(topic, std::move(envelope)), std::move(decode)));
}

}  // namespace qel
