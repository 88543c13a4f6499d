/*
 * Maps raw status numbers to GrpcCode, gives each code a user text and a debug name, and answers
 * two questions about a received status. The two switches cover every enumerator, and each ends
 * with a fallback return for values outside them. is_server_verdict only reads the flag that a
 * change rule set, while is_change_left_in_doubt scans the tags of the status's causes.
 */
#include "sdk/src/error/grpc_status.h"

#include <algorithm>

namespace qel {

GrpcCode grpc_code(int number) {
  // The range check runs before the cast, so no out-of-range number is cast into a GrpcCode that
  // no enumerator names: -1 and 17 give Unknown, and 14 gives Unavailable.
  if (number < 0 || number > 16) return GrpcCode::Unknown;
  return static_cast<GrpcCode>(number);
}

std::string_view fixed_text(GrpcCode code) {
  switch (code) {
    case GrpcCode::Ok:
      return "ok";
    case GrpcCode::Cancelled:
      return "request cancelled";
    case GrpcCode::Unknown:
      return "unknown error";
    case GrpcCode::InvalidArgument:
      return "bad request";
    case GrpcCode::DeadlineExceeded:
      return "deadline exceeded";
    case GrpcCode::NotFound:
      return "not found";
    case GrpcCode::AlreadyExists:
      return "already exists";
    // PermissionDenied and Unauthenticated share one text, so the user sees no difference between
    // them.
    case GrpcCode::PermissionDenied:
      return "unauthorized";
    case GrpcCode::ResourceExhausted:
      return "resource exhausted";
    case GrpcCode::FailedPrecondition:
      return "failed precondition";
    case GrpcCode::Aborted:
      return "request aborted";
    case GrpcCode::OutOfRange:
      return "value out of range";
    case GrpcCode::Unimplemented:
      return "unimplemented";
    case GrpcCode::Internal:
      return "internal error";
    case GrpcCode::Unavailable:
      return "service unavailable";
    case GrpcCode::DataLoss:
      return "data loss";
    case GrpcCode::Unauthenticated:
      return "unauthorized";
  }
  return "unknown error";
}

std::string_view debug_name(GrpcCode code) {
  switch (code) {
    case GrpcCode::Ok:
      return "Ok";
    case GrpcCode::Cancelled:
      return "Cancelled";
    case GrpcCode::Unknown:
      return "Unknown";
    case GrpcCode::InvalidArgument:
      return "InvalidArgument";
    case GrpcCode::DeadlineExceeded:
      return "DeadlineExceeded";
    case GrpcCode::NotFound:
      return "NotFound";
    case GrpcCode::AlreadyExists:
      return "AlreadyExists";
    case GrpcCode::PermissionDenied:
      return "PermissionDenied";
    case GrpcCode::ResourceExhausted:
      return "ResourceExhausted";
    case GrpcCode::FailedPrecondition:
      return "FailedPrecondition";
    case GrpcCode::Aborted:
      return "Aborted";
    case GrpcCode::OutOfRange:
      return "OutOfRange";
    case GrpcCode::Unimplemented:
      return "Unimplemented";
    case GrpcCode::Internal:
      return "Internal";
    case GrpcCode::Unavailable:
      return "Unavailable";
    case GrpcCode::DataLoss:
      return "DataLoss";
    case GrpcCode::Unauthenticated:
      return "Unauthenticated";
  }
  return "Unknown";
}

bool is_server_verdict(const GrpcStatus& status) { return status.is_verdict; }

// Any cause in the chain counts, not only the first tagged one as in QelError::get_message. Causes
// [Interrupted, InDoubt] give true here, while the message shows the interrupted line. An empty
// chain gives false.
bool is_change_left_in_doubt(const GrpcStatus& status) {
  return std::ranges::any_of(status.causes, [](const ErrorCause& cause) {
    return cause.fault == ConnectionFault::AnswerRefused ||
           cause.fault == ConnectionFault::InterruptedAfterSending ||
           cause.fault == ConnectionFault::InDoubt;
  });
}

}  // namespace qel
