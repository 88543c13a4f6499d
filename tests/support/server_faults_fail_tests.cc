// Linked into each test program that runs the test servers: a server's own fault fails the
// running test.

#include <gtest/gtest.h>

#include "tests/support/server_faults.h"

namespace qel::test_support {
namespace {

void fail_the_running_test(std::string_view message) { ADD_FAILURE() << message; }

// Before main, so before any server starts.
[[maybe_unused]] const bool k_installed =
    (set_server_fault_reporter(&fail_the_running_test), true);

}  // namespace
}  // namespace qel::test_support
