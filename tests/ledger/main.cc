// The test ledger as a program of its own, for demos and manual runs: listens on 127.0.0.1,
// prints its address (and, with --http-port, the HTTP face's address on a second line) and
// serves until SIGINT or SIGTERM. --stream-lifetime ends every observation after that many
// milliseconds, so that a scripted observer ends by itself.

#include <pthread.h>
#include <signal.h>
#include <chrono>
#include <cstdint>
#include <iostream>
#include <string_view>

#include "tests/ledger/test_ledger.h"

namespace {

constexpr std::string_view k_usage =
    "usage: qel_test_ledger [--port N] [--http-port N] [--stream-lifetime MS]\n"
    "  --port N              gRPC port on 127.0.0.1 (default 0: the system picks one)\n"
    "  --http-port N         also serve HTTP and WebSocket on this port (0: the system picks one)\n"
    "  --stream-lifetime MS  end every observation after MS milliseconds (default: one hour)\n";

// A decimal number from 0 to `max`.
bool parse_number(std::string_view text, std::int64_t max, std::int64_t& number) {
  if (text.empty() || text.size() > 9) return false;
  std::int64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  if (value > max) return false;
  number = value;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  qel::test_support::TestLedgerOptions options;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      std::cout << k_usage;
      return 0;
    }
    if ((arg == "--port" || arg == "--http-port") && i + 1 < argc) {
      std::int64_t port = 0;
      if (!parse_number(argv[i + 1], 65535, port)) {
        std::cerr << "qel_test_ledger: invalid port: " << argv[i + 1] << "\n" << k_usage;
        return 2;
      }
      (arg == "--port" ? options.port : options.http_port.emplace()) = static_cast<int>(port);
      ++i;
      continue;
    }
    if (arg == "--stream-lifetime" && i + 1 < argc) {
      std::int64_t millis = 0;
      if (!parse_number(argv[i + 1], 86'400'000, millis)) {
        std::cerr << "qel_test_ledger: invalid stream lifetime: " << argv[i + 1] << "\n"
                  << k_usage;
        return 2;
      }
      options.stream_lifetime = std::chrono::milliseconds(millis);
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

  qel::test_support::TestLedger ledger(options);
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
