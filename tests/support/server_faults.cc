#include "tests/support/server_faults.h"

#include <atomic>
#include <iostream>
#include <string>

namespace qel::test_support {
namespace {

// Constant-initialized, so that a reporter installed while other files are being initialized
// stays.
std::atomic<ServerFaultReporter> g_reporter{nullptr};

}  // namespace

ServerFaultReporter set_server_fault_reporter(ServerFaultReporter reporter) {
  return g_reporter.exchange(reporter);
}

void report_server_fault(std::string_view message) {
  if (const ServerFaultReporter reporter = g_reporter.load()) {
    reporter(message);
    return;
  }
  // One write, so that the line stays whole beside other threads' output.
  std::cerr << std::string(message) + "\n" << std::flush;
}

}  // namespace qel::test_support
