#pragma once

// How the test servers report a fault of their own that no answer shows, such as a thread
// still running after its server stopped. Unless a program installs a reporter, each is one
// line on standard error, as from the standalone test ledger, which links no test framework;
// the test programs install one that fails the running test (server_faults_fail_tests.cc).

#include <string_view>

namespace qel::test_support {

// Receives one fault, a line without its end.
using ServerFaultReporter = void (*)(std::string_view message);

// Sends every later fault to `reporter` (nullptr: the line on standard error); the reporter
// installed until now.
ServerFaultReporter set_server_fault_reporter(ServerFaultReporter reporter);

// Reports `message` to the installed reporter.
void report_server_fault(std::string_view message);

}  // namespace qel::test_support
