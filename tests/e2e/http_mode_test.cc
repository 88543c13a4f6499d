// `--http`: the run's ledger client over the test ledger's HTTP face, plain and over TLS with a
// throw-away CA named by --ca-cert, and the one error line when it cannot be built or trusted;
// reads that an HTTP/2 server leaves unprocessed, and a change sent to one.

#include <gtest/gtest.h>

#include "codecs/src/hex.h"
#include "protos/src/codec.h"
#include "signing/src/ed25519.h"
#include "tests/e2e/qel_run.h"
#include "tests/ledger/test_ledger.h"
#include "tests/support/h2_test_server.h"
#include "tests/support/test_certificates.h"

namespace qel::test_support {
namespace {

// An issuance account holding 250, on a ledger with an HTTP face (https with `certificates`).
struct HttpFace {
  explicit HttpFace(const TestCertificates* certificates = nullptr) {
    TestLedgerOptions options;
    options.http_port = 0;
    if (certificates != nullptr) {
      options.http_tls = TlsIdentity{certificates->server_cert_pem, certificates->server_key_pem};
    }
    ledger = std::make_unique<TestLedger>(options);
    sdk::transaction::CreateLedgerAccount root;
    root.set_issuance(true);
    root.mutable_instrument()->set_code("USD");
    const std::string id = ledger->seed_account(root).value();
    ledger->seed_balance(id, 250);
    account = encode_hex(id);
  }

  // The resources the face was asked for, in order.
  std::vector<std::string> targets() const {
    std::vector<std::string> seen;
    for (const auto& request : ledger->http_requests()) seen.push_back(request.target);
    return seen;
  }

  std::unique_ptr<TestLedger> ledger;
  std::string account;
};

class HttpModeE2e : public ::testing::Test {
 protected:
  HttpModeE2e() {
    sandbox_.write("key.der", signing::Ed25519::new_key_pair_exportable().value().first);
    sandbox_.write("ca.pem", certificates_.ca_pem);
    sandbox_.write("key.pem", certificates_.server_key_pem);
  }

  QelSandbox sandbox_;
  TestCertificates certificates_ = make_test_certificates();
};

TEST_F(HttpModeE2e, ReadsAnAccountOverPlainHttp) {
  HttpFace face;
  sandbox_.set_env("QEL_PROBE_ACCOUNT", face.account);
  const std::string server = face.ledger->http_authority();
  const QelCase cases[] = {
      {"plain", {"--http", "-s", server, "--no-tls", "-k", "key.der", "convert", "id", "00"}, 0, "250\n", {}},
      {"the CA file is read even without TLS",
       {"--http", "-s", server, "--no-tls", "--ca-cert", "nope.pem", "-k", "key.der", "convert", "id", "00"},
       1,
       "",
       {"error: failed to read CA cert file: No such file or directory (os error 2)"}},
      {"a CA file without a certificate",
       {"--http", "-s", server, "--no-tls", "--ca-cert", "key.pem", "-k", "key.der", "convert", "id", "00"},
       1,
       "",
       {"error: no certificate in CA cert file key.pem"}},
      {"no signer", {"--http", "-s", server, "--no-tls", "convert", "id", "00"}, 1, "", {"error: signer missing"}},
  };
  expect_program_runs(sandbox_, QEL_LEDGER_PROBE, cases);
  EXPECT_EQ(face.targets(), std::vector<std::string>{"/ledger/api/v1/indexed-account"});
}

TEST_F(HttpModeE2e, TrustsTheServerThroughTheCaFile) {
  HttpFace face(&certificates_);
  sandbox_.set_env("QEL_PROBE_ACCOUNT", face.account);
  const std::string server = face.ledger->http_authority();
  const QelCase cases[] = {
      {"https with the CA",
       {"--http", "-s", server, "--ca-cert", "ca.pem", "-k", "key.der", "convert", "id", "00"},
       0,
       "250\n",
       {}},
      {"https without it",
       {"--http", "-s", server, "-k", "key.der", "convert", "id", "00"},
       1,
       "",
       {"error: error sending request for url (https://" + server +
        "/ledger/api/v1/indexed-account)"}},
  };
  expect_program_runs(sandbox_, QEL_LEDGER_PROBE, cases);
}

// A CA file without a certificate would leave the platform's roots alone in charge: refused,
// naming the file, over either transport and with or without TLS, before anything is sent. Each
// mode goes to a server that speaks it, so that what was sent would arrive and be counted.
TEST_F(HttpModeE2e, ACaFileWithoutACertificateIsRefusedBeforeAnythingIsSent) {
  HttpFace https(&certificates_);
  HttpFace http;
  TestLedgerOptions grpc_options;
  grpc_options.tls = GrpcServerTls{certificates_.server_cert_pem, certificates_.server_key_pem,
                                   certificates_.ca_pem};
  TestLedger grpc(grpc_options);
  sandbox_.set_env("QEL_PROBE_ACCOUNT", https.account);
  sandbox_.write("empty.pem", "");
  sandbox_.write("hello.pem", "hello");
  const std::vector<std::pair<std::vector<std::string>, std::string>> modes = {
      {{}, grpc.address()},
      {{"--http"}, https.ledger->http_authority()},
      {{"--http", "--no-tls"}, http.ledger->http_authority()}};
  std::vector<QelCase> cases;
  for (const std::string file : {"empty.pem", "hello.pem"}) {
    for (const auto& [mode, server] : modes) {
      QelCase c{file + " " + (mode.empty() ? "gRPC" : mode.back()), mode, 1, "",
                {"error: no certificate in CA cert file " + file}};
      c.args.insert(c.args.end(), {"-s", server, "--ca-cert", file, "-k", "key.der"});
      c.args.insert(c.args.end(), {"convert", "id", "00"});
      cases.push_back(std::move(c));
    }
  }
  expect_program_runs(sandbox_, QEL_LEDGER_PROBE, cases);
  EXPECT_TRUE(grpc.calls().empty());
  EXPECT_TRUE(https.targets().empty());
  EXPECT_TRUE(http.targets().empty());
}

// A command that writes to the ledger, over https: trusted through --ca-cert, refused with one
// error line and nothing recorded without it.
TEST_F(HttpModeE2e, CreatesAnAccountOverHttps) {
  HttpFace face(&certificates_);
  const std::string server = face.ledger->http_authority();
  const std::vector<std::string> create = {"create", "account", "--code", "EUR", "--decimals", "2"};
  const auto with = [&](std::vector<std::string> options) {
    options.insert(options.end(), create.begin(), create.end());
    return options;
  };

  const ChildResult refused = sandbox_.run(with({"--http", "-s", server, "-k", "key.der"}));
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.out, "");
  EXPECT_EQ(refused.err_lines(),
            std::vector<std::string>{"error: error sending request for url (https://" + server +
                                     "/ledger/api/v1/transaction)"});
  EXPECT_TRUE(face.ledger->transactions().empty());

  const ChildResult trusted =
      sandbox_.run(with({"--http", "-s", server, "--ca-cert", "ca.pem", "-k", "key.der"}));
  EXPECT_EQ(trusted.status, 0);
  EXPECT_EQ(trusted.err_lines(), std::vector<std::string>{"Created ledger account"});
  const auto transactions = face.ledger->transactions();
  ASSERT_EQ(transactions.size(), 1u);
  EXPECT_EQ(trusted.out, encode_hex(transactions[0].response().account_created()) + "\n");
  EXPECT_EQ(face.targets().back(), "/ledger/api/v1/transaction");
}

// A read that an HTTP/2 server leaves unprocessed reaches it at most twice, however often
// libcurl opens a connection for it: a server that refuses every stream, or sends a GOAWAY on
// each fresh connection, ends the run with one line; a stream refused once is answered on the
// next connection. A change reaches it exactly once: over HTTP/1.1, which the server refuses.
TEST_F(HttpModeE2e, OverHttp2AReadReachesTheServerAtMostTwice) {
  sdk::ChainInfo info;
  info.set_block_height(5);
  const std::string height = protos::encode(info);
  const H2Answer refuse = H2Answer::reset(k_h2_refused_stream);
  const std::vector<std::string> read = {"get", "block-height"};
  const std::vector<std::string> change = {"create", "account", "--code", "EUR", "--decimals", "2"};
  struct Case {
    std::string name;
    H2Script script;
    const std::vector<std::string>& command;
    int status;
    std::string out;
    std::string err;  // after the server's address
  };
  const std::string not_sent = "error: error sending request for url (";
  const Case cases[] = {
      {"every stream refused", answer_always(refuse), read, 1, "",
       not_sent + "/ledger/api/v1/chain-info)"},
      {"a GOAWAY on each fresh connection", answer_always(H2Answer::go_away()), read, 1, "",
       not_sent + "/ledger/api/v1/chain-info)"},
      {"refused once, then answered",
       [&](int connection, int) { return connection == 0 ? refuse : H2Answer::ok(height); },
       read, 0, "5\n", ""},
      {"a change", answer_always(H2Answer::ok(height)), change, 1, "",
       "error: HTTP status server error (505 HTTP Version Not Supported) for url ("
       "/ledger/api/v1/transaction); the ledger may have applied it"},
  };
  const TlsIdentity identity{certificates_.server_cert_pem, certificates_.server_key_pem};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    H2TestServer server(c.script, {.tls = identity});
    std::vector<std::string> args = {"--http", "-s", server.authority(), "--ca-cert", "ca.pem",
                                     "-k", "key.der"};
    args.insert(args.end(), c.command.begin(), c.command.end());
    const ChildResult result = sandbox_.run(args);
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(result.out, c.out);
    std::vector<std::string> err;
    if (!c.err.empty()) {
      std::string line = c.err;
      err.push_back(line.insert(line.find("(/") + 1, server.address()));
    }
    EXPECT_EQ(result.err_lines(), err);
    const int arrived = server.requests() + server.refused();
    if (&c.command == &read) {
      EXPECT_GE(arrived, 1);
      EXPECT_LE(arrived, 2);
    } else {
      EXPECT_EQ(arrived, 1);
    }
  }
}

}  // namespace
}  // namespace qel::test_support
