#pragma once

#include <grpcpp/support/status.h>

#include "protos/src/grpc_stub.h"
#include "sdk/src/error/grpc_status.h"
#include "sdk/src/error/qel_error.h"

namespace qel {

// A failed call's status as the rest of the program sees it: code and details unchanged, the
// message without white space at its ends and otherwise raw (the forms that show it escape it,
// see QelError). A status that gRPC made itself because the connection broke (its own texts:
// "Socket closed", "Too many pings", "recvmsg:Connection reset by peer", ...) or a stream was
// reset ("Received RST_STREAM with error code 11", whatever code gRPC gave it,
// RESOURCE_EXHAUSTED included) carries that text as a cause tagged Interrupted, so that the
// operator reads "connection to server was interrupted". A status that the client made on
// refusing an answer that came carries its text as a cause tagged AnswerRefused: the stub's
// refusals (no message, bytes that do not decode) and gRPC's ("Received message larger than max
// (N vs. 4194304)" unless it came in place of answer headers and N is the size of the request
// sent, "Buffers full", "received initial metadata size exceeds limit", "Received http2 header
// with status: 502", "No status received", a compression the channel does not take); none of
// them, RESOURCE_EXHAUSTED included, is the server's "too large". Any other status is taken as
// one that gRPC read from the server's answer, and keeps its message whatever it says.
GrpcStatus to_grpc_status(const protos::CallStatus& status);

// The same, as the Status variant of the ledger client's error.
QelError to_status_error(const protos::CallStatus& status);

// The same, for a call that may change something (a transaction): unless the status is known to
// be the ledger's own verdict on the request or known to mean that the request never left (see
// is_change_in_doubt), the line says that the ledger may have applied it. The known texts choose
// its words: a refused answer reads "Received message larger than max (N vs. 4194304); the
// ledger may have applied it" ("Missing response message.; the ledger may have applied it",
// ...), a broken connection or reset stream "connection to server was interrupted; the ledger
// may have applied it" (its cause tagged InterruptedAfterSending), and any other status its own
// message (or its code's fixed text) followed by "; the ledger may have applied it" (a cause
// tagged InDoubt). A status known to be the ledger's verdict is marked so (is_verdict).
QelError to_change_status_error(const protos::CallStatus& status);

// Whether a call that may change something ended so that the server may have applied it: every
// status but one known to mean that the request never left (an interceptor's refusal, or no
// transport took the call: CallStatus::is_unsent) and one known to be the server's own verdict
// on the request (gRPC read it from the answer, under a code other than DEADLINE_EXCEEDED,
// UNAVAILABLE, UNKNOWN, INTERNAL, CANCELLED and DATA_LOSS, and a RESOURCE_EXHAUSTED only in
// place of the answer). A status that came over a connection is a verdict or in doubt,
// trailers-only included, whatever its words. The statuses whose line to_change_status_error
// extends so; the one rule for every request that may change something (a transaction, a
// migration's chunk, a directory create).
bool is_change_in_doubt(const protos::CallStatus& status);

}  // namespace qel
