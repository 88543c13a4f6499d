#include <thread>

#include <grpcpp/create_channel.h>
#include <gtest/gtest.h>

#include "protos/src/service_stubs.h"
#include "tests/ledger/test_ledger.h"

namespace qel::testing {
namespace {

// Clients ping while idle; the ledger must bear pings far more frequent than its own minimum
// interval without sending GOAWAY, which would drop the channel out of READY.
TEST(KeepAlive, FrequentIdlePingsKeepTheConnection) {
  TestLedger ledger;
  grpc::ChannelArguments arguments;
  arguments.SetInt(GRPC_ARG_KEEPALIVE_TIME_MS, 100);
  arguments.SetInt(GRPC_ARG_KEEPALIVE_TIMEOUT_MS, 1000);
  arguments.SetInt(GRPC_ARG_KEEPALIVE_PERMIT_WITHOUT_CALLS, 1);
  arguments.SetInt(GRPC_ARG_HTTP2_MAX_PINGS_WITHOUT_DATA, 0);
  auto channel = grpc::CreateCustomChannel(ledger.address(), grpc::InsecureChannelCredentials(), arguments);
  protos::QelQueryServiceClient query(channel);
  ASSERT_TRUE(query.get_chain_info(google::protobuf::Empty()));
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  EXPECT_EQ(channel->GetState(false), GRPC_CHANNEL_READY);
  EXPECT_TRUE(query.get_chain_info(google::protobuf::Empty()));
}

}  // namespace
}  // namespace qel::testing
