// The run's ledger client: what building it needs, the bearer token of earlier sign-ins, and
// TLS with an extra CA against the test ledger.

#include "qel_cli/src/context/ledger_client.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "qel_cli/src/context/context.h"
#include "qel_cli/src/context/endpoints.h"
#include "run_dir.h"
#include "sdk/src/qel_core_client.h"
#include "sdk/src/text/base64.h"
#include "signing/src/key_pair.h"
#include "tests/ledger/test_ledger.h"
#include "tests/support/test_certificates.h"

namespace qel::cli {
namespace {

std::string build_error(const LedgerClientSettings& settings) {
  auto client = build_ledger_client(settings);
  return client ? "<built>" : client.error().to_string();
}

TEST(LedgerClientTest, PrerequisitesInOrder) {
  RunDir dir;
  const GrpcEndpoint endpoint{.uri = "http://127.0.0.1:1/"};
  auto signer = std::make_shared<const signing::KeyPair>(
      signing::KeyPair::from_str(encode_base64(new_ed25519_key().der)).value());
  // Settings with the parts a case names.
  const auto settings = [&](bool has_endpoint, bool has_ws, bool has_signer,
                            std::optional<std::string> ca_cert, bool http) {
    LedgerClientSettings s;
    if (has_endpoint) s.endpoint = endpoint;
    if (has_ws) s.ws_endpoint = endpoint;
    if (has_signer) s.signer = signer;
    s.ca_cert = std::move(ca_cert);
    s.http = http;
    return s;
  };
  struct Case {
    std::string name;
    LedgerClientSettings settings;
    std::string want;
  };
  const Case cases[] = {
      {"gRPC without an address", settings(false, false, true, {}, false), "server addr missing"},
      {"gRPC without a signer", settings(true, false, false, {}, false), "signer missing"},
      {"gRPC complete: nothing connects yet", settings(true, false, true, {}, false), "<built>"},
      {"HTTP checks the event-stream address first", settings(false, false, false, {}, true),
       "server ws addr missing"},
      {"HTTP without a signer", settings(true, true, false, {}, true), "signer missing"},
      {"HTTP reads the CA file even without TLS", settings(true, true, true, "nope.pem", true),
       "failed to read CA cert file: No such file or directory (os error 2)"},
      {"HTTP client to come", settings(true, true, true, {}, true),
       "the HTTP transport (--http) is not available yet"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(build_error(c.settings), c.want);
  }
}

class LedgerOverTls : public ::testing::Test {
 protected:
  LedgerOverTls() {
    const testing::TestCertificates certificates = testing::make_test_certificates();
    testing::TestLedgerOptions options;
    options.tls = testing::GrpcServerTls{certificates.server_cert_pem, certificates.server_key_pem,
                                         certificates.ca_pem};
    options.bearer_token = "signed-in";
    ledger_ = std::make_unique<testing::TestLedger>(options);
    ca_path_ = dir_.write("ca.pem", certificates.ca_pem);
    std::filesystem::create_directories(dir_.path() / ".config/qel");
    dir_.write(".config/qel/access.token", "signed-in\n");
  }

  GlobalOptions options() const {
    GlobalOptions o;
    o.server = ledger_->address();
    o.key_file = key_file_;
    return o;
  }

  RunDir dir_;
  std::unique_ptr<testing::TestLedger> ledger_;
  std::string ca_path_;
  std::string key_file_ = dir_.write("key.der", new_ed25519_key().der);
};

TEST_F(LedgerOverTls, TrustsTheExtraCaBesideThePlatformRoots) {
  GlobalOptions with_ca = options();
  with_ca.ca_cert = ca_path_;
  auto context = Context::new_from_options(with_ca);
  ASSERT_TRUE(context) << context.error().to_string();
  auto height = context->ledger_client().get_block_height();
  EXPECT_TRUE(height) << height.error().get_message();
}

TEST_F(LedgerOverTls, RefusesTheServerWithoutTheCa) {
  auto context = Context::new_from_options(options());
  ASSERT_TRUE(context) << context.error().to_string();
  auto height = context->ledger_client().get_block_height();
  ASSERT_FALSE(height);
  EXPECT_EQ(height.error().kind(), QelError::Kind::Status);
  EXPECT_FALSE(height.error().get_message().empty());
}

TEST_F(LedgerOverTls, SendsTheAccessTokenOfEarlierSignIns) {
  GlobalOptions with_ca = options();
  with_ca.ca_cert = ca_path_;
  dir_.write(".config/qel/access.token", "someone-else");
  auto context = Context::new_from_options(with_ca);
  ASSERT_TRUE(context);
  auto refused = context->ledger_client().get_block_height();
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind(), QelError::Kind::Status);
}

}  // namespace
}  // namespace qel::cli
