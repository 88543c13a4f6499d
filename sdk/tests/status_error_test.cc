// gRPC's own statuses as the rest of the program sees them.

#include <gtest/gtest.h>

#include "sdk/src/grpc/status_error.h"

namespace qel {
namespace {

TEST(StatusError, ConnectionFailuresAreTaggedAndOtherStatusesPassUnchanged) {
  struct Case {
    const char* name;
    grpc::Status status;
    CauseChain causes;
    std::string operator_message;
  };
  const std::string refused =
      "failed to connect to all addresses; last error: UNKNOWN: ipv4:127.0.0.1:1: Failed to "
      "connect to remote host: Connection refused";
  const Case cases[] = {
      {"server stopped during the call", {grpc::StatusCode::UNAVAILABLE, "Socket closed"},
       {{"Socket closed", ConnectionFault::Interrupted}}, "connection to server was interrupted"},
      {"connection reset", {grpc::StatusCode::UNAVAILABLE, "recvmsg:Connection reset by peer"},
       {{"recvmsg:Connection reset by peer", ConnectionFault::Interrupted}},
       "connection to server was interrupted"},
      {"stream reset", {grpc::StatusCode::UNKNOWN, "Stream removed"},
       {{"Stream removed", ConnectionFault::Interrupted}}, "connection to server was interrupted"},
      {"server unreachable", {grpc::StatusCode::UNAVAILABLE, refused},
       {{refused, ConnectionFault::Other}}, refused},
      {"server's own status, same words", {grpc::StatusCode::NOT_FOUND, "Socket closed"}, {},
       "Socket closed"},
      {"server's own status", {grpc::StatusCode::UNAVAILABLE, "  busy \n"}, {}, "busy"},
      {"status without a message", {grpc::StatusCode::UNAUTHENTICATED, ""}, {}, "unauthorized"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QelError error = to_status_error(c.status);
    const GrpcStatus* status = error.get_if<GrpcStatus>();
    ASSERT_NE(status, nullptr);
    EXPECT_EQ(status->code, grpc_code(static_cast<int>(c.status.error_code())));
    EXPECT_EQ(status->message, c.status.error_message());
    EXPECT_EQ(status->causes, c.causes);
    EXPECT_EQ(error.get_message(), c.operator_message);
  }
}

TEST(StatusError, DetailsTravelUnread) {
  const grpc::Status status(grpc::StatusCode::ABORTED, "conflict", std::string("\x08\x01", 2));
  const GrpcStatus mapped = to_grpc_status(status);
  EXPECT_EQ(mapped.code, GrpcCode::Aborted);
  EXPECT_EQ(mapped.details, std::string("\x08\x01", 2));
}

}  // namespace
}  // namespace qel
