#pragma once

// The texts of the HTTP client's failures, the same for the ledger transport, the image store
// and the block explorer: "error sending request", "HTTP status client error (404 Not Found)"
// (and "redirection", "server error", ...), "a gRPC server answered an HTTP request",
// "response body larger than the 4 MiB bound", "connection lost after the request was sent",
// "request or response body error", "error decoding response body", "builder error", each
// followed by " for url (URL)" when the URL is known.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "sdk/src/error/platform_errors.h"

namespace qel {

// The standard reason phrase of an HTTP status ("Not Found"), or nothing for an unknown code.
std::optional<std::string_view> reason_phrase(std::uint16_t status);

// The request could not be sent, or no reply head arrived; `cause` is the library's own text.
HttpError sending_failure(std::string_view url, std::string cause);
// The reply carried a status outside 200 to 299. After a request that may change something
// (`applier` set) only a client error (4xx) is known to be the server's verdict on the request:
// any other status (a 500, a proxy's 502, 503 or 504, a redirection, which may follow a request
// that was carried out) adds "; the ledger may have applied it" (see may_have_applied).
HttpError status_failure(std::string_view url, std::uint16_t status,
                         std::optional<AskedServer> applier = std::nullopt);
// The reply came from a gRPC server (its content type, or a "grpc-status" header), with HTTP
// status `status`. After a request that may change something the rule of status_failure holds:
// any status but a client error (4xx) adds "; the ledger may have applied it".
HttpError grpc_reply_failure(std::string_view url, std::uint16_t status,
                             std::optional<AskedServer> applier = std::nullopt);
// The reply body is longer than `bound` bytes; reading stopped there. After a request that may
// change something (`applier` set) the answer is lost, not the request: "; the ledger may have
// applied it" (see may_have_applied).
HttpError too_large_failure(std::string_view url, std::size_t bound,
                            std::optional<AskedServer> applier);
// A request that may change something went out whole and got no whole answer (none, a head
// cut short, no final head, a body cut in the middle), and it is not sent again: "connection
// lost after the request was sent for url (URL); the ledger may have applied it", naming
// `server` (see may_have_applied).
HttpError connection_lost_failure(std::string_view url, AskedServer server);
// A read's reply began but could not be read whole (its head cut short, its body cut or not
// held).
HttpError body_failure(std::string_view url, std::string cause);
// The body is not what the caller expected (JSON of the block explorer).
HttpError decoding_failure(std::string_view url, std::string cause);
// The URL could not be parsed; no URL is known, so none is named.
HttpError builder_failure(std::string cause);

}  // namespace qel
