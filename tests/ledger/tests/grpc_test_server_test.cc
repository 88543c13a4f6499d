// The gRPC test server's shutdown: a thread of its own that does not end within the bound fails
// the test and names its call, instead of hanging the suite.

#include "tests/support/grpc_test_server.h"

#include <chrono>
#include <future>
#include <memory>
#include <thread>

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include "protos/src/service_stubs.h"

namespace qel::testing {
namespace {

// An answer held until the test lets it go, which it does only after stopping the server.
TEST(GrpcTestServer, AThreadStillRunningAtShutdownFailsTheTestNamingItsCall) {
  std::promise<void> arrived;
  std::promise<void> let_go;
  std::shared_future<void> gone = let_go.get_future().share();
  auto server = std::make_unique<GrpcTestServer>([&arrived, gone](const GrpcCall&) {
    GrpcReply reply;
    reply.messages = {""};
    reply.hold = [&arrived, gone] {
      arrived.set_value();
      gone.wait();
      return grpc::Status::OK;
    };
    return reply;
  });
  server->set_shutdown_bound(std::chrono::milliseconds(100));
  std::thread client([channel = server->channel()] {
    protos::QelQueryServiceClient(channel).get_chain_info(google::protobuf::Empty());
  });
  ASSERT_EQ(arrived.get_future().wait_for(std::chrono::seconds(30)), std::future_status::ready);
  EXPECT_NONFATAL_FAILURE(server.reset(),
                          "the gRPC test server was stopped, but 1 of its threads still ran "
                          "after 100 ms: /qel.sdk.QelQueryService/GetChainInfo (holding the "
                          "answer)");
  let_go.set_value();
  client.join();
}

}  // namespace
}  // namespace qel::testing
