#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "sdk/src/error/error_cause.h"

namespace qel {

// The 17 gRPC status codes.
enum class GrpcCode : std::uint8_t {
  Ok = 0,
  Cancelled = 1,
  Unknown = 2,
  InvalidArgument = 3,
  DeadlineExceeded = 4,
  NotFound = 5,
  AlreadyExists = 6,
  PermissionDenied = 7,
  ResourceExhausted = 8,
  FailedPrecondition = 9,
  Aborted = 10,
  OutOfRange = 11,
  Unimplemented = 12,
  Internal = 13,
  Unavailable = 14,
  DataLoss = 15,
  Unauthenticated = 16,
};

// The code of a status number; numbers outside 0 to 16 read as Unknown.
GrpcCode grpc_code(int number);

// The user text of a code when the status carries no message ("service unavailable" for 14).
std::string_view fixed_text(GrpcCode code);

// The code's name in the debug form ("Unavailable").
std::string_view debug_name(GrpcCode code);

// A failed gRPC call or stream, as the transport received it. Connection failures arrive here
// too, with the transport's errors in `causes`.
struct GrpcStatus {
  GrpcCode code = GrpcCode::Unknown;
  std::string message;
  std::string details;  // the binary status details, passed on unread
  CauseChain causes;
  // Known to be the server's own verdict on a request that may change something: set only where
  // the rule for such requests judged the status so (to_change_status_error, which asks
  // is_change_in_doubt). A status nothing judged so, a read's included, is no known verdict.
  bool is_verdict = false;

  friend bool operator==(const GrpcStatus&, const GrpcStatus&) = default;
};

// Whether the status is known to be the server's own verdict on the request (see is_verdict).
bool is_server_verdict(const GrpcStatus& status);

// Whether the status of a change (see to_change_status_error) says that the server may have
// applied it: a cause came with it that the change's line ends so.
bool is_change_left_in_doubt(const GrpcStatus& status);

}  // namespace qel
