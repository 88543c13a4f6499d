#pragma once

#include <grpcpp/support/status.h>

#include "sdk/src/error/grpc_status.h"
#include "sdk/src/error/qel_error.h"

namespace qel {

// A failed call's status as the rest of the program sees it: code and details unchanged, the
// message without white space at its ends and otherwise raw (the forms that show it escape it,
// see QelError). A status that gRPC made itself because the connection
// broke (its own texts: "Socket closed", "Too many pings", "recvmsg:Connection reset by peer",
// ...) carries that text as a cause tagged Interrupted, so that the operator reads "connection
// to server was interrupted"; a status the server sent keeps its message whatever it says.
GrpcStatus to_grpc_status(const grpc::Status& status);

// The same, as the Status variant of the ledger client's error.
QelError to_status_error(const grpc::Status& status);

}  // namespace qel
