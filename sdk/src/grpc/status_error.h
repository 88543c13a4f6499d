#pragma once

#include <grpcpp/support/status.h>

#include "sdk/src/error/grpc_status.h"
#include "sdk/src/error/qel_error.h"

namespace qel {

// A failed call's status as the rest of the program sees it: code, message and details
// unchanged. A status that gRPC made itself for a connection failure carries its message as a
// cause, tagged Interrupted when the connection broke, so that the operator reads "connection to
// server was interrupted".
GrpcStatus to_grpc_status(const grpc::Status& status);

// The same, as the Status variant of the ledger client's error.
QelError to_status_error(const grpc::Status& status);

}  // namespace qel
