// The run's ledger client as a command meets it: built on first use, ending the run at once when
// it cannot be built, and never waited for when its token request hangs.

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "signing/src/ed25519.h"
#include "tests/e2e/qel_run.h"
#include "tests/support/fake_token_endpoint.h"
#include "tests/support/test_certificates.h"

namespace qel::test_support {
namespace {

TEST(LedgerClientE2e, MissingPrerequisitesEndTheRun) {
  QelSandbox sandbox;
  struct Case {
    std::vector<std::string> args;
    std::string line;
  };
  const Case cases[] = {
      {{"convert", "id", "00"}, "error: server addr missing"},
      {{"--http", "convert", "id", "00"}, "error: server ws addr missing"},
      {{"-s", "127.0.0.1:1", "--no-tls", "convert", "id", "00"}, "error: signer missing"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    const ChildResult result = sandbox.run_program(QEL_LEDGER_PROBE, c.args);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err_lines(), std::vector<std::string>{c.line});
  }
}

// Runs the probe against no ledger; it ends only once `endpoint` has had its token request (or
// after 20 s without one), so the request is seen whatever the run's own pace.
ChildResult run_probe_once_requested(QelSandbox& sandbox, FakeTokenEndpoint& endpoint) {
  const auto marker = sandbox.work() / "token-requested";
  sandbox.set_env("QEL_PROBE_WAIT_FOR", marker.string());
  std::thread watcher([&] {
    for (int i = 0; i < 2000 && endpoint.requests().empty(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::ofstream(marker) << "";
  });
  ChildResult result = sandbox.run_program(
      QEL_LEDGER_PROBE, {"-s", "127.0.0.1:1", "--no-tls", "-k", "key.der", "convert", "id", "00"});
  watcher.join();
  return result;
}

// The token request of the gRPC client runs in the background and nobody waits for it: a run
// whose token endpoint never answers still ends at once with its own status.
TEST(LedgerClientE2e, AHangingTokenRequestIsNotWaitedFor) {
  FakeTokenEndpoint endpoint;
  endpoint.hold();
  QelSandbox sandbox;
  sandbox.write("config.toml",
                "[oauth]\nclient_id = \"qel\"\nclient_secret = \"s\"\nbase_url = \"" +
                    endpoint.base_url() + "\"\n");
  sandbox.write("key.der", signing::Ed25519::new_key_pair_exportable().value().first);
  const ChildResult result = run_probe_once_requested(sandbox, endpoint);
  const bool requested = !endpoint.requests().empty();
  endpoint.release();
  EXPECT_TRUE(requested);
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err_lines(), std::vector<std::string>{"error: probe done"});
  // The endpoint answered only after the run, which ended on its own.
  EXPECT_FALSE(result.timed_out);
}

// The token request trusts the platform's roots where SSL_CERT_FILE puts them, as gRPC over TLS
// and the sign-in commands do: with the variable naming the test authority, an https token
// endpoint that it signed gets the one request.
TEST(LedgerClientE2e, TheTokenRequestTrustsTheRootsThatSslCertFileNames) {
  const TestCertificates certificates = make_test_certificates();
  FakeTokenEndpoint endpoint("fetched-token",
                             TlsIdentity{certificates.server_cert_pem, certificates.server_key_pem});
  ASSERT_EQ(endpoint.base_url().rfind("https://", 0), 0u);
  QelSandbox sandbox;
  sandbox.write("config.toml",
                "[oauth]\nclient_id = \"qel\"\nclient_secret = \"s\"\nbase_url = \"" +
                    endpoint.base_url() + "\"\n");
  sandbox.write("ca.pem", certificates.ca_pem);
  sandbox.set_env("SSL_CERT_FILE", (sandbox.work() / "ca.pem").string());
  sandbox.write("key.der", signing::Ed25519::new_key_pair_exportable().value().first);
  const ChildResult result = run_probe_once_requested(sandbox, endpoint);
  EXPECT_EQ(result.err_lines(), std::vector<std::string>{"error: probe done"});
  const std::vector<HttpRequest> requests = endpoint.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "POST");
  EXPECT_EQ(requests[0].target, "/accesstoken");
  EXPECT_EQ(requests[0].body, "client_id=qel&client_secret=s");
}

}  // namespace
}  // namespace qel::test_support
