#include <thread>

#include <grpcpp/create_channel.h>
#include <gtest/gtest.h>

#include "protos/src/service_stubs.h"
#include "tests/ledger/test_ledger.h"

namespace qel::testing {
namespace {

// Clients ping while idle. A server with gRPC's defaults answers a few pings closer than five
// minutes apart with GOAWAY, which drops the channel out of READY; the ledger must bear them.
TEST(KeepAlive, FrequentIdlePingsKeepTheConnection) {
  TestLedger ledger;
  grpc::ChannelArguments arguments;
  arguments.SetInt(GRPC_ARG_KEEPALIVE_TIME_MS, 1000);
  arguments.SetInt(GRPC_ARG_KEEPALIVE_TIMEOUT_MS, 1000);
  arguments.SetInt(GRPC_ARG_KEEPALIVE_PERMIT_WITHOUT_CALLS, 1);
  arguments.SetInt(GRPC_ARG_HTTP2_MAX_PINGS_WITHOUT_DATA, 0);
  auto channel = grpc::CreateCustomChannel(ledger.address(), grpc::InsecureChannelCredentials(), arguments);
  protos::QelQueryServiceClient query(channel);
  ASSERT_TRUE(query.get_chain_info(google::protobuf::Empty()));
  std::this_thread::sleep_for(std::chrono::milliseconds(3500));
  EXPECT_EQ(channel->GetState(false), GRPC_CHANNEL_READY);
  EXPECT_TRUE(query.get_chain_info(google::protobuf::Empty()));
}

}  // namespace
}  // namespace qel::testing
