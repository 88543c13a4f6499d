// The gRPC test server's shutdown: a thread of its own that does not end within the bound is a
// server fault naming its call, instead of hanging the suite. In a test program it fails the
// test; in the standalone test ledger, which links no test framework, it is a line on standard
// error.

#include "tests/support/grpc_test_server.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include "protos/src/service_stubs.h"
#include "tests/support/server_faults.h"

namespace qel::test_support {
namespace {

constexpr std::string_view k_fault =
    "the gRPC test server was stopped, but 1 of its threads still ran after 100 ms: "
    "/qel.sdk.QelQueryService/GetChainInfo (holding the answer)";

// A server whose one call holds its answer until the test lets it go, which it does only after
// stopping the server.
class HeldCall {
 public:
  HeldCall() {
    server_ = std::make_unique<GrpcTestServer>([this](const GrpcCall&) {
      GrpcReply reply;
      reply.messages = {""};
      reply.hold = [this] {
        arrived_.set_value();
        gone_.wait();
        return grpc::Status::OK;
      };
      return reply;
    });
    server_->set_shutdown_bound(std::chrono::milliseconds(100));
    client_ = std::thread([channel = server_->channel()] {
      protos::QelQueryServiceClient(channel).get_chain_info(google::protobuf::Empty());
    });
  }
  ~HeldCall() {
    let_go_.set_value();
    client_.join();
  }
  HeldCall(const HeldCall&) = delete;
  HeldCall& operator=(const HeldCall&) = delete;

  // Whether the call arrived and holds.
  bool is_holding() {
    return arrived_.get_future().wait_for(std::chrono::seconds(30)) == std::future_status::ready;
  }
  // Stops the server while the call holds.
  void stop_server() { server_.reset(); }

 private:
  std::promise<void> arrived_;
  std::promise<void> let_go_;
  std::shared_future<void> gone_ = let_go_.get_future().share();
  std::unique_ptr<GrpcTestServer> server_;
  std::thread client_;
};

TEST(GrpcTestServer, AThreadStillRunningAtShutdownFailsTheTestNamingItsCall) {
  HeldCall held;
  ASSERT_TRUE(held.is_holding());
  EXPECT_NONFATAL_FAILURE(held.stop_server(), std::string(k_fault));
}

// Without the test programs' reporter, as in the standalone test ledger.
TEST(GrpcTestServer, WithoutATestFrameworkTheFaultIsALineOnStandardError) {
  HeldCall held;
  ASSERT_TRUE(held.is_holding());
  int pipe_fds[2];
  ASSERT_EQ(::pipe2(pipe_fds, O_NONBLOCK | O_CLOEXEC), 0);
  const ServerFaultReporter tests_reporter = set_server_fault_reporter(nullptr);
  const int saved_stderr = ::dup(STDERR_FILENO);
  ::dup2(pipe_fds[1], STDERR_FILENO);
  held.stop_server();
  ::dup2(saved_stderr, STDERR_FILENO);
  ::close(saved_stderr);
  ::close(pipe_fds[1]);
  set_server_fault_reporter(tests_reporter);
  std::string err;
  char buffer[4096];
  for (ssize_t n; (n = ::read(pipe_fds[0], buffer, sizeof buffer)) > 0;) {
    err.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(pipe_fds[0]);
  // The whole process writes there meanwhile (gRPC may log a line): the fault is one whole line
  // among them.
  std::vector<std::string> lines;
  for (std::size_t start = 0, end; (end = err.find('\n', start)) != std::string::npos;
       start = end + 1) {
    lines.push_back(err.substr(start, end - start));
  }
  EXPECT_EQ(std::count(lines.begin(), lines.end(), k_fault), 1) << err;
}

}  // namespace
}  // namespace qel::test_support
