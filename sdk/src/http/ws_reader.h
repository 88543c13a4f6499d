#pragma once

// The body of one observation's reader thread.

#include <memory>
#include <string>

#include "sdk/api.pb.h"
#include "sdk/src/error/qel_error.h"
#include "sdk/src/http/ws_channel.h"
#include "sdk/src/http/ws_client.h"
#include "sdk/src/http/ws_readers.h"

namespace qel {

// How one observation's connection failed: a WsError, and whether it had got as far as
// listening (such a failure has already been described on standard error).
struct WsFailure {
  QelError error;
  bool was_listening = false;
};

// Connects to `uri` + "ledger/ws/observe/" + `topic` (TCP, TLS for wss, the opening handshake),
// sends `envelope` as one binary message and moves every binary payload received into
// `channel`, waiting while it is full, until the server closes (success), the consumer has gone
// (success, at the next payload) or the connection fails. Pings are answered by the WebSocket
// layer; text and other frames are ignored. A protocol error of the server fails the connection
// at once: the socket is closed without waiting for the server to close its side. Once
// connected, `stop` can end the connection; a stopped reader finishes with success and writes
// nothing.
tl::expected<void, WsFailure> observe_msgs(const std::string& uri, const std::string& topic,
                                           const sdk::RequestEnvelope& envelope,
                                           WsChannel& channel,
                                           const std::shared_ptr<const WsTlsConnector>& connector,
                                           WsReaderStop& stop);

}  // namespace qel
