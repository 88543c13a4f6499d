// The run's ledger client: what building it needs, the bearer token of earlier sign-ins, TLS
// with an extra CA against the test ledger (over gRPC, and over HTTP with its event streams),
// and the image client of the run.

#include "qel_cli/src/context/ledger_client.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "codecs/src/base64.h"
#include "qel_cli/src/context/context.h"
#include "qel_cli/src/context/endpoints.h"
#include "run_dir.h"
#include "sdk/src/account/account_id.h"
#include "sdk/src/qel_core_client.h"
#include "signing/src/key_pair.h"
#include "tests/ledger/test_ledger.h"
#include "tests/support/test_certificates.h"

namespace qel::cli {
namespace {

// Turns a build attempt into one string the case table can compare: "<built>" when
// build_ledger_client succeeds, otherwise the error's text, so success and each refusal share the
// want column.
std::string build_error(const LedgerClientSettings& settings) {
  auto client = build_ledger_client(settings);
  return client ? "<built>" : client.error().to_string();
}

TEST(LedgerClientTest, PrerequisitesInOrder) {
  RunDir dir;
  // Port 1 on loopback: the complete cases still build, which shows that building dials nothing.
  const GrpcEndpoint endpoint{.uri = "http://127.0.0.1:1/"};
  // A fresh Ed25519 key, DER-encoded, then base64, parsed back into a key pair; every case that
  // sets a signer shares it.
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
      {"HTTP complete: nothing connects yet", settings(true, true, true, {}, true), "<built>"},
      {"HTTP with a CA file holding no certificate",
       settings(true, true, true, dir.write("key.pem", "not a certificate\n"), true),
       "no certificate in CA cert file " + (dir.path() / "key.pem").string()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(build_error(c.settings), c.want);
  }
}

// A gRPC test ledger served with TLS from throw-away certificates and expecting the bearer token
// "signed-in", plus a run directory holding its CA file, a key file and a token file under
// .config/qel that carries that token.
class LedgerOverTls : public ::testing::Test {
 protected:
  LedgerOverTls() {
    const test_support::TestCertificates certificates = test_support::make_test_certificates();
    test_support::TestLedgerOptions options;
    options.tls = test_support::GrpcServerTls{certificates.server_cert_pem, certificates.server_key_pem,
                                         certificates.ca_pem};
    options.bearer_token = "signed-in";
    ledger_ = std::make_unique<test_support::TestLedger>(options);
    ca_path_ = dir_.write("ca.pem", certificates.ca_pem);
    std::filesystem::create_directories(dir_.path() / ".config/qel");
    // Written with a trailing newline while the ledger expects "signed-in"; the TLS test's success
    // with this file relies on the token being read without it.
    dir_.write(".config/qel/access.token", "signed-in\n");
  }

  // The ledger's address and the key file, with no CA: each test adds ca_cert itself when the
  // server must be trusted.
  GlobalOptions options() const {
    GlobalOptions o;
    o.server = ledger_->address();
    o.key_file = key_file_;
    return o;
  }

  RunDir dir_;
  std::unique_ptr<test_support::TestLedger> ledger_;
  std::string ca_path_;
  // Declared after dir_, and members initialise in declaration order, so dir_ exists when this
  // initialiser writes the key file.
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
  // Without the CA the context still builds; the refusal appears only at the first call, as a
  // Status error with some message.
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
  // Overwritten before the context is built, so the context reads this token; the ledger refuses
  // it with a Status error, which shows the file's token is what gets sent.
  dir_.write(".config/qel/access.token", "someone-else");
  auto context = Context::new_from_options(with_ca);
  ASSERT_TRUE(context);
  auto refused = context->ledger_client().get_block_height();
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind(), QelError::Kind::Status);
}

// The ledger's HTTP and WebSocket face, plain or over TLS with a throw-away CA, and the options
// of a run that reaches it with --http.
class HttpLedger : public ::testing::Test {
 protected:
  // Starts the ledger with an HTTP face on port 0, read back through http_authority(); the 300 ms
  // stream lifetime makes event streams end on their own, which the stream test needs to stop
  // reading.
  void start(bool tls) {
    test_support::TestLedgerOptions options;
    options.http_port = 0;
    options.stream_lifetime = std::chrono::milliseconds(300);
    if (tls) {
      const test_support::TestCertificates certificates = test_support::make_test_certificates();
      options.http_tls =
          test_support::TlsIdentity{certificates.server_cert_pem, certificates.server_key_pem};
      // Only the TLS ledger sets ca_path_, and options() derives no_tls from whether it is empty.
      ca_path_ = dir_.write("ca.pem", certificates.ca_pem);
    }
    ledger_ = std::make_unique<test_support::TestLedger>(options);
    ASSERT_TRUE(ledger_->is_listening());
  }

  GlobalOptions options(bool with_ca) const {
    GlobalOptions o;
    o.server = ledger_->http_authority();
    o.http = true;
    o.no_tls = ca_path_.empty();
    o.key_file = key_file_;
    if (with_ca) o.ca_cert = ca_path_;
    return o;
  }

  // A build failure is recorded with its text; the tests call this only where building should
  // succeed.
  Context context(bool with_ca) const {
    auto built = Context::new_from_options(options(with_ca));
    EXPECT_TRUE(built) << built.error().to_string();
    return std::move(*built);
  }

  RunDir dir_;
  std::unique_ptr<test_support::TestLedger> ledger_;
  std::string ca_path_;
  std::string key_file_ = dir_.write("key.der", new_ed25519_key().der);
};

TEST_F(HttpLedger, SignedReadsGoOverHttp) {
  start(false);
  sdk::transaction::CreateLedgerAccount root;
  root.set_issuance(true);
  root.mutable_instrument()->set_code("USD");
  // An issuance account in USD, seeded with balance 250 so the read below has a known value.
  const std::string id = ledger_->seed_account(root).value();
  ASSERT_TRUE(ledger_->seed_balance(id, 250));
  Context run = context(false);
  auto account = run.ledger_client().get_account(AccountId::try_from_be_slice(id).value());
  ASSERT_TRUE(account) << account.error().to_string();
  EXPECT_EQ(account->issuance.value().balance, 250u);
  // A single GET to the indexed-account path: the read took exactly one HTTP request.
  const auto requests = ledger_->http_requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "GET");
  EXPECT_EQ(requests[0].target, "/ledger/api/v1/indexed-account");
}

TEST_F(HttpLedger, TrustsTheExtraCaForRequestsAndStreams) {
  start(true);
  Context run = context(true);
  auto height = run.ledger_client().get_block_height();
  EXPECT_TRUE(height) << height.error().to_string();
  auto stream = run.ledger_client().observe_metrics(AccountFilter<>());
  ASSERT_TRUE(stream) << stream.error().to_string();
  // The current counts first; then the ledger ends the stream with a closing handshake.
  std::vector<Result<sdk::TransactionMetrics>> items;
  // At most ten reads, so a stream that failed to close could not hang the test; the ledger's 300
  // ms lifetime ends it after the first item.
  for (int i = 0; i < 10; ++i) {
    auto item = stream->next();
    if (!item) break;
    items.push_back(std::move(*item));
  }
  ASSERT_EQ(items.size(), 1u);
  EXPECT_TRUE(items[0]) << items[0].error().to_string();
}

TEST_F(HttpLedger, RefusesTheServerWithoutTheCa) {
  start(true);
  Context run = context(false);
  auto height = run.ledger_client().get_block_height();
  ASSERT_FALSE(height);
  // http_address() is joined to the path with no slash between, so it ends in one itself.
  EXPECT_EQ(height.error().get_message(),
            "error sending request for url (" + ledger_->http_address() +
                "ledger/api/v1/chain-info)");
}

// The image client is made anew at the ledger's address, with the ledger's trust.
TEST_F(HttpLedger, ImageClientOfTheRun) {
  start(false);
  Context run = context(false);
  auto images = run.image_client();
  ASSERT_TRUE(images) << images.error().to_string();
  EXPECT_EQ(images->base_url(), ledger_->http_address());
  // A round trip: bytes put under "logo" come back from get_image and sit in the ledger's own
  // image store.
  ASSERT_TRUE(images->put_image("logo", "\x89PNG"));
  EXPECT_EQ(images->get_image("logo").value(), "\x89PNG");
  EXPECT_EQ(ledger_->images().at("logo"), "\x89PNG");
}

TEST_F(HttpLedger, ImageClientTrustsTheExtraCa) {
  start(true);
  Context run = context(true);
  auto images = run.image_client();
  ASSERT_TRUE(images) << images.error().to_string();
  auto stored = images->put_image("logo", "x");
  ASSERT_TRUE(stored) << stored.error().to_string();
  EXPECT_EQ(ledger_->images().at("logo"), "x");
}

TEST(ImageClientTest, NeedsAServerAddress) {
  RunDir dir;
  // Default options name no server: the context still builds, and only the image client refuses,
  // with the text build_ledger_client gives for a missing address.
  auto context = Context::new_from_options(GlobalOptions{});
  ASSERT_TRUE(context);
  EXPECT_EQ(context->image_client().error().to_string(), "server addr missing");
}

}  // namespace
}  // namespace qel::cli
