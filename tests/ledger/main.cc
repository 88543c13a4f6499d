// The test ledger as a program of its own, for demos and manual runs: listens on 127.0.0.1,
// prints its address (and, with --http-port, the HTTP face's address on a second line) and
// serves until SIGINT or SIGTERM.

#include <pthread.h>
#include <signal.h>
#include <iostream>
#include <string_view>

#include "tests/ledger/test_ledger.h"

namespace {

constexpr std::string_view k_usage =
    "usage: qel_test_ledger [--port N] [--http-port N]\n"
    "  --port N        gRPC port on 127.0.0.1 (default 0: the system picks one)\n"
    "  --http-port N   also serve HTTP and WebSocket on this port (0: the system picks one)\n";

bool parse_port(std::string_view text, int& port) {
  if (text.empty() || text.size() > 5) return false;
  int value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  if (value > 65535) return false;
  port = value;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  qel::testing::TestLedgerOptions options;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      std::cout << k_usage;
      return 0;
    }
    if ((arg == "--port" || arg == "--http-port") && i + 1 < argc) {
      int port = 0;
      if (!parse_port(argv[i + 1], port)) {
        std::cerr << "qel_test_ledger: invalid port: " << argv[i + 1] << "\n" << k_usage;
        return 2;
      }
      (arg == "--port" ? options.port : options.http_port.emplace()) = port;
      ++i;
      continue;
    }
    std::cerr << "qel_test_ledger: invalid argument: " << arg << "\n" << k_usage;
    return 2;
  }

  // Block the stop signals before any thread starts, so that only sigwait below receives them.
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGINT);
  sigaddset(&stop_signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);

  qel::testing::TestLedger ledger(options);
  if (!ledger.is_listening()) {
    std::cerr << "qel_test_ledger: cannot listen on 127.0.0.1:" << options.port;
    if (options.http_port) std::cerr << " and " << *options.http_port;
    std::cerr << "\n";
    return 1;
  }
  std::cout << ledger.address() << std::endl;
  if (options.http_port) std::cout << ledger.http_address() << std::endl;

  int received = 0;
  sigwait(&stop_signals, &received);
  return 0;
}
