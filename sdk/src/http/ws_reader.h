#pragma once

// The body of one observation's reader thread.

#include <memory>
#include <string>

#include "sdk/api.pb.h"
#include "sdk/src/error/qel_error.h"
#include "sdk/src/http/ws_channel.h"
#include "sdk/src/http/ws_client.h"

namespace qel {

// Connects to `uri` + "ledger/ws/observe/" + `topic` (TCP, TLS for wss, the opening handshake),
// sends `envelope` as one binary message and moves every binary payload received into
// `channel` until the server closes (success), the consumer has gone (success, at the next
// payload) or the connection fails (a WsError; a failure while listening is first described on
// standard error). Pings are answered by the WebSocket layer; text and other frames are ignored.
Result<void> observe_msgs(const std::string& uri, const std::string& topic,
                          const sdk::RequestEnvelope& envelope, WsChannel& channel,
                          const std::shared_ptr<const WsTlsConnector>& connector);

}  // namespace qel
