#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace qel {

// What one error of a transport's cause chain says about the connection. The transports tag
// each error they put into a chain; `QelError::get_message` reads only these tags.
enum class ConnectionFault : std::uint8_t {
  // Anything else; the walk goes on to the next cause. Also: I/O time-outs and refused
  // connections, HTTP connection errors of other kinds, HTTP/2 misuse by the calling side.
  Other,
  // The HTTP connection layer timed out (header read time-out, or a time-out in its own chain).
  TimedOut,
  // The connection broke: an HTTP message cut short or its request channel closed; an I/O error
  // of kind connection reset / aborted, not connected, broken pipe or unexpected end of file;
  // an HTTP/2 protocol error (stream reset, GOAWAY, bare reason code, I/O failure).
  Interrupted,
  // The client refused an answer that came (over the receive bound, past the channel's memory
  // quota, metadata over the client's limit, an HTTP status other than 200, no message, bytes
  // that do not decode): the server had the whole request. Not a status the server sent. The
  // cause's text is the line the operator reads.
  AnswerRefused,
  // Interrupted, during a call that may change something (a transaction): the request had gone
  // out, or may have, so the ledger may have applied it. The cause's text is the connection's
  // own, as for Interrupted.
  InterruptedAfterSending,
  // A call that may change something ended with a status that is neither known to be the
  // server's own verdict on the request nor known to mean that the request never left (a code
  // that tells nothing of what the server did, a code outside gRPC's, a refusal of the request's
  // size after the answer had begun): the server may have applied it. The cause's text is the
  // line the operator reads. The status itself may be the server's.
  InDoubt,
};

// The server a request that may change something went to, as the line of its lost answer
// names it.
enum class AskedServer : std::uint8_t {
  Ledger,     // the ledger's API: a transaction, a bulk submission, a migration's request
  Directory,  // the directory service: an alias, a ledger entry, an object URL created
  Other,      // any other server: the image store, an identity server
};

// What the line of a failure adds when a request that may change something went out whole and
// its answer was lost, refused or could not be read: "; the ledger may have applied it" after
// the ledger's own requests, "; the directory may have applied it" after the directory
// service's, "; the server may have applied it" after any other server's.
std::string_view may_have_applied(AskedServer server);

// One error of a cause chain: its own text and its tag.
struct ErrorCause {
  std::string text;
  ConnectionFault fault = ConnectionFault::Other;

  friend bool operator==(const ErrorCause&, const ErrorCause&) = default;
};

// Causes from the nearest outwards: the error's own cause first, then that cause's cause.
using CauseChain = std::vector<ErrorCause>;

// The tag of a system I/O error: Interrupted for connection reset, connection aborted, not
// connected and broken pipe; Other for every other code (time-outs and refusals included).
ConnectionFault io_fault(std::error_code error);

// An I/O error as a cause, tagged by `io_fault`.
ErrorCause io_cause(std::error_code error);

}  // namespace qel
