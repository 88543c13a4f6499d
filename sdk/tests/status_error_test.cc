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
    std::string message;  // as the status keeps it
  };
  const std::string interrupted = "connection to server was interrupted";
  const std::string refused =
      "failed to connect to all addresses; last error: UNKNOWN: ipv4:127.0.0.1:1: Failed to "
      "connect to remote host: Connection refused";
  const Case cases[] = {
      {"server stopped during the call", {grpc::StatusCode::UNAVAILABLE, "Socket closed"},
       {{"Socket closed", ConnectionFault::Interrupted}}, interrupted, "Socket closed"},
      {"connection reset", {grpc::StatusCode::UNAVAILABLE, "recvmsg:Connection reset by peer"},
       {{"recvmsg:Connection reset by peer", ConnectionFault::Interrupted}}, interrupted,
       "recvmsg:Connection reset by peer"},
      {"stream reset", {grpc::StatusCode::UNKNOWN, "Stream removed"},
       {{"Stream removed", ConnectionFault::Interrupted}}, interrupted, "Stream removed"},
      {"broken pipe", {grpc::StatusCode::UNAVAILABLE, "sendmsg:Broken pipe"},
       {{"sendmsg:Broken pipe", ConnectionFault::Interrupted}}, interrupted,
       "sendmsg:Broken pipe"},
      {"the server's ping policy", {grpc::StatusCode::UNAVAILABLE, "Too many pings"},
       {{"Too many pings", ConnectionFault::Interrupted}}, interrupted, "Too many pings"},
      {"GOAWAY", {grpc::StatusCode::UNAVAILABLE, "GOAWAY received"},
       {{"GOAWAY received", ConnectionFault::Interrupted}}, interrupted, "GOAWAY received"},
      {"stream reset by the other side",
       {grpc::StatusCode::INTERNAL, "Received RST_STREAM with error code 2"},
       {{"Received RST_STREAM with error code 2", ConnectionFault::Interrupted}}, interrupted,
       "Received RST_STREAM with error code 2"},
      {"server unreachable", {grpc::StatusCode::UNAVAILABLE, refused},
       {{refused, ConnectionFault::Other}}, refused, refused},
      {"server's own status, same words", {grpc::StatusCode::NOT_FOUND, "Socket closed"}, {},
       "Socket closed", "Socket closed"},
      {"server's own status naming a reset",
       {grpc::StatusCode::UNAVAILABLE, "backend: Connection reset by peer"}, {},
       "backend: Connection reset by peer", "backend: Connection reset by peer"},
      {"server's own status naming GOAWAY",
       {grpc::StatusCode::INTERNAL, "upstream: GOAWAY received from db"}, {},
       "upstream: GOAWAY received from db", "upstream: GOAWAY received from db"},
      {"server's own status, ending in a reset's words",
       {grpc::StatusCode::UNKNOWN, "proxy error:Connection reset by peer"}, {},
       "proxy error:Connection reset by peer", "proxy error:Connection reset by peer"},
      {"server's own status", {grpc::StatusCode::UNAVAILABLE, "  busy \n"}, {}, "busy", "busy"},
      {"server's text with control characters",
       {grpc::StatusCode::FAILED_PRECONDITION,
        "\x1b]0;pwned\x07\x1b[2Jmsg\nerror: fake second line\xc2\x9b\x7f"},
       {},
       "\\u{1b}]0;pwned\\u{7}\\u{1b}[2Jmsg\\nerror: fake second line\\u{9b}\\u{7f}",
       "\x1b]0;pwned\x07\x1b[2Jmsg\nerror: fake second line\xc2\x9b\x7f"},
      {"status without a message", {grpc::StatusCode::UNAUTHENTICATED, ""}, {}, "unauthorized", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QelError error = to_status_error(c.status);
    const GrpcStatus* status = error.get_if<GrpcStatus>();
    ASSERT_NE(status, nullptr);
    EXPECT_EQ(status->code, grpc_code(static_cast<int>(c.status.error_code())));
    EXPECT_EQ(status->message, c.message);
    EXPECT_EQ(status->causes, c.causes);
    EXPECT_EQ(error.get_message(), c.operator_message);
  }
}

// The status keeps the server's raw text; each form that shows it escapes it once.
TEST(StatusError, ServerTextIsEscapedOnceWhereShown) {
  const QelError error =
      to_status_error({grpc::StatusCode::NOT_FOUND, "no\nsuch \x1b[2Jthing\x7f"});
  EXPECT_EQ(error.get_message(), "no\\nsuch \\u{1b}[2Jthing\\u{7f}");
  EXPECT_EQ(error.to_string(), "status: NotFound, message: \"no\\nsuch \\u{1b}[2Jthing\\u{7f}\"");
  EXPECT_EQ(error.debug_string(),
            "Status(Status { code: NotFound, message: \"no\\nsuch \\u{1b}[2Jthing\\u{7f}\", "
            "source: [] })");
}

TEST(StatusError, DetailsTravelUnread) {
  const grpc::Status status(grpc::StatusCode::ABORTED, "conflict", std::string("\x08\x01", 2));
  const GrpcStatus mapped = to_grpc_status(status);
  EXPECT_EQ(mapped.code, GrpcCode::Aborted);
  EXPECT_EQ(mapped.details, std::string("\x08\x01", 2));
}

}  // namespace
}  // namespace qel
