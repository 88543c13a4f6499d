#include "sdk/src/grpc/status_error.h"

#include <string_view>

namespace qel {
namespace {

struct TransportText {
  std::string_view text;
  ConnectionFault fault;
};

// The wording of gRPC's own statuses for failures of the connection. A broken connection reads
// as interrupted; a server that cannot be reached is a plain failure whose message is shown.
constexpr TransportText k_transport_texts[] = {
    {"Socket closed", ConnectionFault::Interrupted},
    {"Connection reset", ConnectionFault::Interrupted},
    {"Connection aborted", ConnectionFault::Interrupted},
    {"Broken pipe", ConnectionFault::Interrupted},
    {"GOAWAY received", ConnectionFault::Interrupted},
    {"Stream removed", ConnectionFault::Interrupted},
    {"Transport closed", ConnectionFault::Interrupted},
    {"End of TCP stream", ConnectionFault::Interrupted},
    {"failed to connect to all addresses", ConnectionFault::Other},
    {"DNS resolution failed", ConnectionFault::Other},
    {"empty address list", ConnectionFault::Other},
};

bool is_transport_code(grpc::StatusCode code) {
  return code == grpc::StatusCode::UNAVAILABLE || code == grpc::StatusCode::UNKNOWN ||
         code == grpc::StatusCode::INTERNAL;
}

}  // namespace

GrpcStatus to_grpc_status(const grpc::Status& status) {
  GrpcStatus out{grpc_code(static_cast<int>(status.error_code())), status.error_message(),
                 status.error_details(), {}};
  if (!is_transport_code(status.error_code())) return out;
  for (const TransportText& known : k_transport_texts) {
    if (status.error_message().find(known.text) != std::string::npos) {
      out.causes.push_back(ErrorCause{status.error_message(), known.fault});
      break;
    }
  }
  return out;
}

QelError to_status_error(const grpc::Status& status) { return QelError(to_grpc_status(status)); }

}  // namespace qel
