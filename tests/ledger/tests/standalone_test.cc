/*
 * Runs the ledger program as a separate process and checks what it prints and how it exits. It
 * prints the gRPC address on its first output line, and an HTTP base address on a second line when
 * asked. It exits 0 on SIGTERM or SIGINT, 1 when the port is taken, and 2 on bad arguments,
 * writing the reason to standard error. Child spawns the program named by QEL_TEST_LEDGER_PROGRAM
 * with both output streams piped back. Reads have a deadline, so a silent child cannot hang a
 * test. The destructor kills and reaps any child that is still running.
 */
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include <grpcpp/create_channel.h>
#include <gtest/gtest.h>

#include "sdk/src/http/http_transport.h"
#include "tests/ledger/tests/ledger_client.h"

// Handed to posix_spawn so the child inherits this process's environment.
extern char** environ;

namespace qel::test_support {
namespace {

// The standalone ledger as a child process, with its standard output and error in pipes.
class Child {
 public:
  explicit Child(std::vector<std::string> args) {
    int out[2];
    int err[2];
    // If a pipe cannot be made the program is never started and pid_ stays -1, so the destructor
    // neither kills nor waits.
    if (pipe(out) != 0 || pipe(err) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child's stdout and stderr become the write ends of the pipes. The read ends are closed
    // in the child, so only this process holds them.
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addclose(&actions, err[0]);
    // The program path becomes argv[0], which posix_spawn also uses as the file to run.
    args.insert(args.begin(), QEL_TEST_LEDGER_PROGRAM);
    std::vector<char*> argv;
    // The pointers refer into `args`, which lives until the constructor returns, past the spawn.
    for (auto& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    // This process closes its own write ends, so once the child exits a read returns end of file
    // instead of blocking.
    close(out[1]);
    close(err[1]);
    out_ = out[0];
    err_ = err[0];
  }

  ~Child() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (out_ >= 0) close(out_);
    if (err_ >= 0) close(err_);
  }

  // What the child writes to `fd` up to a line break or its end, waiting at most 10 seconds.
  static std::string read_line(int fd) {
    std::string line;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
      pollfd ready{fd, POLLIN, 0};
      // Polls in 100 ms slices so the 10 second deadline is rechecked. A timeout or poll error
      // just loops.
      if (poll(&ready, 1, 100) <= 0) continue;
      char c;
      // Reads one byte at a time so nothing past the line break is consumed. End of file or a read
      // error also ends the line, and the break itself is not kept.
      if (read(fd, &c, 1) != 1 || c == '\n') break;
      line.push_back(c);
    }
    return line;
  }

  std::string out_line() { return read_line(out_); }
  std::string err_line() { return read_line(err_); }
  // The last line the child writes to its standard error before it ends; gRPC's own log lines
  // may come first.
  std::string last_err_line() {
    std::string last;
    // Reads at most 100 lines and stops at the first empty one, which is also what end of output
    // or the deadline gives.
    for (int lines = 0; lines < 100; ++lines) {
      std::string line = read_line(err_);
      if (line.empty()) break;
      last = std::move(line);
    }
    return last;
  }

  // Sends `signal` (none: just waits) and returns the exit status, or -1 after 10 seconds.
  int stop(int signal) {
    if (signal != 0) kill(pid_, signal);
    for (int tries = 0; tries < 200; ++tries) {
      int status = 0;
      // Polls every 50 ms for up to 200 tries, which is 10 seconds. A death by signal maps to 128
      // plus the signal number; for example, SIGKILL (9) gives 137. Clearing pid_ stops the
      // destructor from signalling a child that has already been reaped.
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return -1;
  }

 private:
  pid_t pid_ = -1;
  int out_ = -1;
  int err_ = -1;
};

TEST(Standalone, ServesOnLoopbackUntilTerminated) {
  Child child({});
  // Without --port the child chooses its own port and prints the address it bound first.
  const std::string address = child.out_line();
  ASSERT_TRUE(address.starts_with("127.0.0.1:")) << address;
  protos::QelQueryServiceClient query(grpc::CreateChannel(address, grpc::InsecureChannelCredentials()));
  auto chain = query.get_chain_info(google::protobuf::Empty());
  ASSERT_TRUE(chain) << chain.error().error_message();
  // A fresh ledger with no transactions has height 0.
  EXPECT_EQ(chain->block_height(), 0u);
  EXPECT_EQ(child.stop(SIGTERM), 0);
}

TEST(Standalone, ListensOnTheGivenPortOrSaysWhyNot) {
  int port = 0;
  {
    // The in-process ledger holds the port, so the child cannot bind it. The block's end destroys
    // the ledger and frees the port for the second child.
    TestLedger probe;
    port = probe.port();
    Child clash({"--port", std::to_string(port)});
    EXPECT_EQ(clash.last_err_line(), "qel_test_ledger: cannot listen on 127.0.0.1:" + std::to_string(port));
    // stop(0) only waits, and a port clash exits with 1 after printing the loopback address it
    // could not bind.
    EXPECT_EQ(clash.stop(0), 1);
  }
  Child child({"--port", std::to_string(port)});
  EXPECT_EQ(child.out_line(), "127.0.0.1:" + std::to_string(port));
  EXPECT_EQ(child.stop(SIGINT), 0);
}

TEST(Standalone, ServesHttpBesideGrpcWhenAsked) {
  Child child({"--http-port", "0"});
  const std::string grpc_address = child.out_line();
  // The gRPC address is printed first, then the HTTP base URL.
  const std::string http_address = child.out_line();
  ASSERT_TRUE(grpc_address.starts_with("127.0.0.1:")) << grpc_address;
  ASSERT_TRUE(http_address.starts_with("http://127.0.0.1:")) << http_address;
  ASSERT_TRUE(http_address.ends_with("/")) << http_address;
  auto chain = HttpTransport::new_()->send(
      HttpCall{.method = HttpMethod::Get, .url = http_address + "ledger/api/v1/chain-info"});
  ASSERT_TRUE(chain) << chain.error().to_string();
  EXPECT_EQ(chain->status, 200);
  EXPECT_EQ(child.stop(SIGTERM), 0);
}

TEST(Standalone, BadArguments) {
  struct Case {
    std::vector<std::string> args;
    std::string error;
  };
  const Case cases[] = {
      {{"--port", "70000"}, "qel_test_ledger: invalid port: 70000"},
      {{"--port"}, "qel_test_ledger: invalid argument: --port"},
      {{"--http-port", "x"}, "qel_test_ledger: invalid port: x"},
      {{"--verbose"}, "qel_test_ledger: invalid argument: --verbose"},
  };
  // Every case writes its reason as the first line on standard error and exits with 2.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    Child child(c.args);
    EXPECT_EQ(child.err_line(), c.error);
    EXPECT_EQ(child.stop(0), 2);
  }
}

}  // namespace
}  // namespace qel::test_support
