#pragma once

// The HTTP client against the test ledger's HTTP and WebSocket face over real loopback
// connections, and helpers for the scripted servers of the transport tests.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "sdk/src/http/http_client.h"
#include "sdk/tests/ledger_fixture.h"
#include "tests/support/http_test_server.h"

namespace qel {

// The ledger's options with the HTTP face on a port the system picks.
test_support::TestLedgerOptions with_http_face(test_support::TestLedgerOptions options = {});

class HttpLedgerFixture : public LedgerFixture {
 protected:
  HttpLedgerFixture();

  // An HTTP client of the ledger's face (no extra root).
  std::shared_ptr<HttpClient> connect_http(
      std::optional<signing::DynSignerWrapper> with_signer) const;
  // Seeds an issuance root holding `balance` and a leaf `alice` below it.
  void seed_root_and_alice(std::uint64_t balance);
  // The requests the face received for `resource` ("indexed-account"), in order.
  std::vector<test_support::HttpRequest> http_requests_of(const std::string& resource) const;

  std::shared_ptr<HttpClient> http;
  std::string root, alice;
};

// A transfer of one step.
sdk::transaction::CreateTransfer one_step_transfer(const std::string& from, const std::string& to,
                                                   std::uint64_t amount);

// The text written to standard error while `run` runs (from any thread).
template <class Run>
std::string stderr_of(Run run) {
  ::testing::internal::CaptureStderr();
  run();
  return ::testing::internal::GetCapturedStderr();
}

}  // namespace qel
