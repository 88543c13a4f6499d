// The bare HTTP/2 test server as a gRPC client meets it: each answer ends its stream, and a
// stream that has ended, however, leaves nothing behind on its connection.

#include "tests/support/h2_test_server.h"

#include <chrono>
#include <memory>
#include <string>

#include <gtest/gtest.h>
#include <grpcpp/create_channel.h>
#include <grpcpp/impl/client_unary_call.h>
#include <grpcpp/impl/rpc_method.h>
#include <grpcpp/security/credentials.h>
#include <grpcpp/support/byte_buffer.h>

namespace qel::test_support {
namespace {

const H2Header k_grpc_type{"content-type", "application/grpc"};

// One unary call with a one-byte request, given up after `bound` (long enough that only a
// server that never ends the stream reaches it, unless the test means the client to give up).
grpc::Status call(const std::shared_ptr<grpc::Channel>& channel,
                  std::chrono::milliseconds bound = std::chrono::seconds(30)) {
  grpc::ClientContext context;
  context.set_deadline(std::chrono::system_clock::now() + bound);
  const grpc::internal::RpcMethod rpc("/test.Service/Call", grpc::internal::RpcMethod::NORMAL_RPC);
  grpc::Slice byte("x");
  const grpc::ByteBuffer request(&byte, 1);
  grpc::ByteBuffer answer;
  return grpc::internal::BlockingUnaryCall<grpc::ByteBuffer, grpc::ByteBuffer>(
      channel.get(), rpc, &context, request, &answer);
}

std::shared_ptr<grpc::Channel> channel_to(const H2TestServer& server) {
  return grpc::CreateChannel(server.authority(), grpc::InsecureChannelCredentials());
}

// DATA first with no message: an empty DATA frame, then the one HEADERS with the head and the
// status, which gRPC takes as a trailers-only answer.
TEST(H2TestServer, AnEmptyBodySentDataFirstStillEndsItsStream) {
  H2Answer answer = H2Answer::with_head(200, {k_grpc_type}, "");
  answer.trailers = {{"grpc-status", "5"}, {"grpc-message", "none"}};
  answer.is_data_first = true;
  H2TestServer server(answer_always(answer));
  ASSERT_TRUE(server.is_listening());
  const grpc::Status status = call(channel_to(server));
  EXPECT_EQ(status.error_code(), grpc::StatusCode::NOT_FOUND);
  EXPECT_EQ(status.error_message(), "none");
}

// Streams on one connection that end every way: reset by the client (which gives up on a
// server that stays silent), reset by the server, ended by headers alone and by an answer. Once
// the last answer has come, the connection holds nothing of any of them.
TEST(H2TestServer, StreamsThatEndedLeaveNothingBehind) {
  const H2Answer answers[] = {
      H2Answer::silent(),
      H2Answer::reset(k_h2_cancel),
      H2Answer::headers_only(200, {k_grpc_type, {"grpc-status", "0"}}),
      H2Answer::grpc_message("", false),
  };
  H2TestServer server([&](int, int request) { return answers[request % 4]; });
  ASSERT_TRUE(server.is_listening());
  const auto channel = channel_to(server);
  EXPECT_EQ(call(channel, std::chrono::milliseconds(100)).error_code(),
            grpc::StatusCode::DEADLINE_EXCEEDED);
  EXPECT_EQ(call(channel).error_code(), grpc::StatusCode::CANCELLED);
  EXPECT_EQ(call(channel).error_code(), grpc::StatusCode::UNIMPLEMENTED);
  EXPECT_TRUE(call(channel).ok());
  EXPECT_EQ(server.requests(), 4);
  EXPECT_EQ(server.held_streams(), 0);
}

}  // namespace
}  // namespace qel::test_support
