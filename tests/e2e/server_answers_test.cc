// What servers send back, end to end: an HTTP status outside success, a gRPC server's reply to
// an HTTP request, answers over their bound (under a memory limit in the child), server texts
// with control characters, a server's own status that names a broken connection, and the image
// store behind a certificate that only --ca-cert vouches for. Each failure is one error line.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "protos/src/codec.h"
#include "protos/src/service_methods.h"
#include "sdk/src/qel_core_client/join_all.h"
#include "tests/e2e/create_fixture.h"
#include "tests/e2e/ledger_fixture.h"
#include "tests/ledger/call_gate.h"
#include "tests/support/connect_proxy.h"
#include "tests/support/refusing_port.h"
#include "tests/support/test_certificates.h"

namespace qel::test_support {
namespace {

const std::string k_from = "01800002000000000300000000000003";

// Far more than a bounded run needs, far less than reading a whole body of the tests' sizes.
constexpr std::size_t k_child_memory = std::size_t{768} << 20;

// The text that, printed raw, sets the terminal's title, clears the screen and forges a line.
const std::string k_hostile = "\x1b]0;pwned\x07\x1b[2Jmsg\nerror: fake second line";
// The same text as an error line shows it.
const std::string k_escaped = "\\u{1b}]0;pwned\\u{7}\\u{1b}[2Jmsg\\nerror: fake second line";

// A ledger whose HTTP face speaks TLS with the test certificates.
TestLedgerOptions http_over_tls(const TestCertificates& certificates) {
  TestLedgerOptions options = ledger_options_with_http();
  options.http_tls = TlsIdentity{certificates.server_cert_pem, certificates.server_key_pem};
  return options;
}

// `args` after the options that reach the HTTP face of `s`: over TLS, trusting the certificate
// authority in ca.pem, or plain.
std::vector<std::string> at_http_face(const LedgerSandbox& s, bool tls,
                                      std::vector<std::string> args) {
  args.insert(args.begin(), {"--http", "-s", s.http_authority(), "-k", "key.der"});
  args.insert(args.begin() + 3, tls ? "--ca-cert=ca.pem" : "--no-tls");
  return args;
}

class ServerAnswersE2e : public ::testing::TestWithParam<Transport>, public LedgerSandbox {
 protected:
  std::vector<std::string> at_ledger(std::vector<std::string> args) const {
    return over(GetParam(), std::move(args));
  }
  bool is_http() const { return GetParam() == Transport::http; }

  std::vector<std::string> invoke() const {
    return at_ledger({"invoke", "action", "-n", "ping", "--from", k_from, "--payload", "hi"});
  }
};

// The ledger's texts reach the error line escaped, the line stays one line.
TEST_P(ServerAnswersE2e, ServerTextsCannotDriveTheTerminal) {
  sdk::transaction::TransactionResponse refused;
  refused.mutable_error()->set_code(sdk::transaction::TransactionError::BAD_REQUEST);
  refused.mutable_error()->set_message(k_hostile);
  ledger.faults().add(std::string(protos::k_tx_create_transaction.path),
                      answer_with(protos::encode(refused)));
  const ChildResult result = sandbox.run(invoke());
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err_lines(), std::vector<std::string>{"error: " + k_escaped});
}

QEL_OVER_BOTH_TRANSPORTS(ServerAnswersE2e);

// A status's message as the server sent it: escaped, and kept even when it names a broken
// connection in words of its own.
TEST(ServerAnswersGrpcE2e, AStatusKeepsItsOwnMessage) {
  LedgerSandbox s;
  const std::string chain_info(protos::k_query_get_chain_info.path);
  const std::vector<std::string> block_height = s.grpc({"get", "block-height"});
  struct Case {
    std::string name;
    grpc::Status status;
    std::string line;
  };
  const Case cases[] = {
      {"control characters", {grpc::StatusCode::FAILED_PRECONDITION, k_hostile},
       "error: " + k_escaped},
      {"a backend's reset", {grpc::StatusCode::UNAVAILABLE, "backend: Connection reset by peer"},
       "error: backend: Connection reset by peer"},
      {"gRPC's own words for a broken connection",
       {grpc::StatusCode::UNAVAILABLE, "recvmsg:Connection reset by peer"},
       "error: connection to server was interrupted"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    s.ledger.faults().add(chain_info, fail_with(c.status.error_code(), c.status.error_message()));
    const ChildResult result = s.sandbox.run(block_height);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err_lines(), std::vector<std::string>{c.line});
  }
}

// The changes a status may leave in doubt, each with the method that carries it and the words
// its line adds after the status's own; the directory create reads as the directory's status.
struct Change {
  std::string name;
  std::vector<std::string> args;
  const protos::Method& method;
  bool is_directory = false;
};

std::vector<Change> changes_of_each_kind() {
  return {
      {"create", {"create", "role", "-r", "rule -c roles -p Read"},
       protos::k_tx_create_transaction},
      {"update",
       {"update", "role-binding", "1b2c3d4e-5f60-4718-8a9b-0c1d2e3f4a5b", "--expires-at",
        "never"},
       protos::k_tx_create_transaction},
      {"delete", {"delete", "rb", "1b2c3d4e5f6047188a9b0c1d2e3f4a5b"},
       protos::k_tx_create_transaction},
      {"invoke", {"invoke", "action", "-n", "ping", "--from", k_from, "--payload", "hi"},
       protos::k_tx_create_transaction},
      {"a migration chunk", {"run", "two.yaml", "migration"}, protos::k_tx_create_transaction},
      {"a directory create",
       {"create", "directory-entry", "alias", "-a", "h", "-d", "H", "-t", "handle", "-i",
        std::string(32, '1'), "-o", "op"},
       protos::k_directory_create_alias, true},
  };
}

// A sandbox ready for every change above: a migration file and the directory's token.
void prepare_changes(QelSandbox& sandbox) {
  sandbox.write("two.yaml",
                "- create: {accountMetadata: {id: 00000000-0000-4000-8000-000000000001, name: a}}\n"
                "- create: {accountMetadata: {id: 00000000-0000-4000-8000-000000000002, name: b}}\n");
  std::filesystem::create_directories(sandbox.home() / ".config" / "qel");
  std::ofstream(sandbox.home() / ".config" / "qel" / "access.token") << "tok\n";
}

// The line of a change's status: the ledger's (the status's message, `applied` after it) or the
// directory's (the status shown whole).
std::string change_line(const Change& change, std::string_view code, std::string_view message,
                        std::string_view applied) {
  if (!change.is_directory) {
    // The ledger's line shows the message without white space at its end.
    while (message.ends_with(' ')) message.remove_suffix(1);
    return "error: " + std::string(message) + std::string(applied);
  }
  return "error: status: " + std::string(code) + ", message: \"" + std::string(message) +
         "\", details: [], metadata: MetadataMap { headers: {} }" +
         (applied.empty() ? "" : "; the directory may have applied it");
}

// gRPC's words for a server it could not reach, sent by a server that had the whole request: a
// proxy in front of the ledger whose own second try of the call found no backend answers so. The
// words say nothing of the ledger: after every kind of change, in place of the answer or after
// its headers, in plaintext or over TLS, the line says that the ledger (the directory) may have
// applied it, and the request went out once.
TEST(ServerAnswersGrpcE2e, GrpcsWordsForNoServerFromAServerLeaveAChangeInDoubt) {
  const TestCertificates certificates = make_test_certificates();
  TestLedgerOptions tls_options = ledger_options_with_http();
  tls_options.tls = GrpcServerTls{certificates.server_cert_pem, certificates.server_key_pem,
                                  certificates.ca_pem};
  LedgerSandbox plain;
  LedgerSandbox tls(std::move(tls_options));
  for (LedgerSandbox* s : {&plain, &tls}) {
    prepare_changes(s->sandbox);
    s->sandbox.write("ca.pem", certificates.ca_pem);
  }
  struct Words {
    grpc::StatusCode code;
    std::string code_name;
    std::string message;
  };
  const Words words[] = {
      {grpc::StatusCode::UNAVAILABLE, "Unavailable",
       "failed to connect to all addresses; last error: UNKNOWN: ipv4:10.0.0.9:50051: Connection "
       "refused"},
      {grpc::StatusCode::UNAVAILABLE, "Unavailable",
       "DNS resolution failed for backend:50051: C-ares status is not ARES_SUCCESS"},
      {grpc::StatusCode::INTERNAL, "Internal", "empty address list: "},
      {grpc::StatusCode::UNKNOWN, "Unknown",
       "Service was not ready: failed to connect to all addresses"},
  };
  const std::string applied = "; the ledger may have applied it";
  for (const Words& w : words) {
    for (const bool in_place : {true, false}) {
      for (LedgerSandbox* s : {&plain, &tls}) {
        for (const Change& change : changes_of_each_kind()) {
          // Over TLS, one change of the ledger's and the directory's.
          if (s == &tls && change.name != "create" && !change.is_directory) continue;
          SCOPED_TRACE(w.message + (in_place ? ", in place of the answer" : ", after headers") +
                       (s == &tls ? ", TLS" : "") + ": " + change.name);
          const std::string method(change.method.path);
          const std::size_t before = s->ledger.calls().size();
          s->ledger.faults().add(method, in_place ? refuse_trailers_only(w.code, w.message)
                                                  : fail_with(w.code, w.message));
          std::vector<std::string> args = {"-s", s->ledger.address(), "-k", "key.der"};
          if (s == &tls) {
            args.insert(args.end(), {"--ca-cert", "ca.pem"});
          } else {
            args.push_back("--no-tls");
          }
          args.insert(args.end(), change.args.begin(), change.args.end());
          const ChildResult result = s->sandbox.run(args);
          s->ledger.faults().clear();
          EXPECT_EQ(result.status, 1);
          EXPECT_EQ(result.out, "");
          EXPECT_EQ(result.err_lines(), std::vector<std::string>{change_line(
                                            change, w.code_name, w.message, applied)});
          const auto calls = s->ledger.calls();
          ASSERT_EQ(calls.size(), before + 1);
          EXPECT_EQ(calls.back().method, method);
        }
      }
    }
  }
}

// A change that no connection carried stays a plain failure, in gRPC's own words, without "may
// have applied", and nothing reached a server: nobody listening, a TLS handshake with a
// plaintext server (the ledger's gRPC face), a name that does not resolve.
TEST(ServerAnswersGrpcE2e, AChangeNoConnectionCarriedStaysPlain) {
  LedgerSandbox s;
  prepare_changes(s.sandbox);
  const TestCertificates certificates = make_test_certificates();
  s.sandbox.write("ca.pem", certificates.ca_pem);
  const RefusingPort refusing;
  ASSERT_NE(refusing.port(), 0);
  struct Control {
    std::string name;
    std::vector<std::string> options;
    std::string words;  // the status's first words
  };
  const Control controls[] = {
      {"nobody listening",
       {"-s", "127.0.0.1:" + std::to_string(refusing.port()), "--no-tls"},
       "failed to connect to all addresses; last error: UNKNOWN: ipv4:127.0.0.1:"},
      {"TLS against a plaintext server",
       {"-s", s.ledger.address(), "--ca-cert", "ca.pem"},
       "failed to connect to all addresses; last error: UNKNOWN: ipv4:127.0.0.1:"},
      {"a name that does not resolve",
       {"-s", "nowhere.invalid:443", "--no-tls"},
       "DNS resolution failed for nowhere.invalid:443"},
  };
  for (const Control& control : controls) {
    for (const Change& change : changes_of_each_kind()) {
      SCOPED_TRACE(control.name + ": " + change.name);
      std::vector<std::string> args = control.options;
      args.insert(args.end(), {"-k", "key.der"});
      args.insert(args.end(), change.args.begin(), change.args.end());
      const ChildResult result = s.sandbox.run(args);
      EXPECT_EQ(result.status, 1);
      EXPECT_EQ(result.out, "");
      ASSERT_EQ(result.err_lines().size(), 1u) << result.err;
      const std::string line = result.err_lines()[0];
      const std::string start =
          change.is_directory ? "error: status: Unavailable, message: \"" + control.words
                              : "error: " + control.words;
      EXPECT_TRUE(line.starts_with(start)) << line;
      EXPECT_EQ(line.find("may have applied"), std::string::npos) << line;
      EXPECT_FALSE(result.timed_out);
    }
  }
  EXPECT_TRUE(s.ledger.calls().empty());
}

// An answer at gRPC's 4 MiB bound is read; one over it is refused. One far over it ends the run
// with one error line, and the run's memory stays far below the answer's size: the channel
// stops holding it at its quota, and refuses it once whole if it arrived below that.
TEST(ServerAnswersGrpcE2e, AnAnswerOverTheBoundIsNotHeld) {
  LedgerSandbox s;
  const std::string chain_info(protos::k_query_get_chain_info.path);
  struct Case {
    std::string name;
    std::size_t size;
    int status;
    std::string out;
    std::vector<std::string> err;
  };
  const Case cases[] = {
      {"at the bound", std::size_t{4} << 20, 0, "0\n", {}},
      {"over the bound", std::size_t{5} << 20, 1, "",
       {"error: Received message larger than max (5242880 vs. 4194304)"}},
      {"100 MB", 100'000'000, 1, "",
       {"error: Received message larger than max (100000000 vs. 4194304)"}},
      {"400 MB", 400'000'000, 1, "", {"error: Buffers full"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    s.ledger.faults().add(chain_info, padded_to(c.size));
    const ChildResult result = s.sandbox.run(s.grpc({"get", "block-height"}));
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(result.out, c.out);
    EXPECT_EQ(result.err_lines(), c.err);
    RecordProperty("peak_rss_kib " + c.name, static_cast<int>(result.peak_rss_kib));
#if !defined(QEL_SANITIZED)
    // What a run may hold while such an answer arrives. The figure also counts this process's
    // own memory when it forked the child, so it can only overstate the child's. The
    // sanitizers' runtimes hold far more of their own, so there only the outcome is checked.
    EXPECT_LT(result.peak_rss_kib, std::size_t{192} << 10) << "peak memory in KiB";
#endif
  }
}

// A listing reads its accounts k_max_in_flight at once over the one channel: that many answers
// at the 4 MiB bound, held until all have been asked for so that they arrive together, are read
// whole run after run. (Such a run holds its 128 MiB of answers, and more while decoding them.)
TEST(ServerAnswersGrpcE2e, AListingReadsTheAnswersItHasInFlight) {
  LedgerSandbox s;
  const std::size_t wide = k_max_in_flight;
  ASSERT_TRUE(seed_listed_accounts(s.ledger, wide));
  const std::vector<std::string> listing = s.grpc({"find", "accounts", "-n", "wide"});
  const std::string indexed_account(protos::k_query_get_indexed_account.path);
  const ChildResult plain = s.sandbox.run(listing);
  ASSERT_EQ(plain.status, 0) << plain.err;
  std::size_t listed = 0;
  for (std::size_t at = 0; (at = plain.out.find("    id: ", at)) != std::string::npos; ++at) {
    ++listed;
  }
  ASSERT_EQ(listed, wide);
#if defined(QEL_SANITIZED)
  constexpr int k_runs = 2;  // each run moves 128 MiB through the sanitizers' runtime
#else
  constexpr int k_runs = 5;
#endif
  for (int run = 1; run <= k_runs; ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    auto gate = std::make_shared<CallGate>(wide);
    s.ledger.faults().add(indexed_account, padded_to(std::size_t{4} << 20, gate),
                          static_cast<int>(wide));
    const ChildResult result = s.sandbox.run(listing);
    EXPECT_EQ(result.status, 0);
    EXPECT_TRUE(result.out == plain.out) << "standard output differs: " << result.out.size()
                                         << " bytes, not " << plain.out.size();
    EXPECT_EQ(result.err, "");
    EXPECT_FALSE(gate->timed_out());
  }
}

// Only a 2xx answer is a success: a redirection and a gRPC server's answer each end a read, a
// list and a transaction with one error line and status 1, and print nothing on standard
// output, so that an answer without a body never reads as an empty result. After a transaction
// only a 4xx is the server's verdict, from a gRPC server too.
TEST(ServerAnswersHttpE2e, OnlySuccessIsSuccess) {
  LedgerSandbox s;
  const std::string api = s.ledger.http_address() + "ledger/api/v1/";
  struct Target {
    std::string rpc;
    std::string resource;
    std::vector<std::string> args;
    std::string after_url = "";  // what a change's line adds after a redirection
  };
  const Target targets[] = {
      {std::string(protos::k_query_get_chain_info.path), "chain-info",
       s.http({"get", "block-height"})},
      {std::string(protos::k_query_list_banks.path), "banks", s.http({"find", "banks"})},
      {std::string(protos::k_tx_create_transaction.path), "transaction",
       s.http({"invoke", "action", "-n", "ping", "--from", k_from, "--payload", "hi"}),
       "; the ledger may have applied it"},
  };
  struct Case {
    std::string name;
    HttpReply reply;
    std::string text;
    // No verdict: a 303 may follow a request carried out, and a gRPC server's answer is judged
    // by its status as any other (only a 4xx is the server's verdict).
    bool is_in_doubt = true;
  };
  const Case cases[] = {
      {"301", {.status = 301, .body = "", .headers = {{"Location", "/moved"}}},
       "HTTP status redirection (301 Moved Permanently)"},
      {"302", {.status = 302, .body = "", .headers = {{"Location", "/moved"}}},
       "HTTP status redirection (302 Found)"},
      {"307", {.status = 307, .body = ""}, "HTTP status redirection (307 Temporary Redirect)"},
      {"a gRPC server", {.status = 200, .body = "", .content_type = "application/grpc",
                         .headers = {{"grpc-status", "12"}}},
       "a gRPC server answered an HTTP request"},
      {"a gRPC server's 409", {.status = 409, .body = "", .content_type = "application/grpc"},
       "a gRPC server answered an HTTP request", false},
  };
  for (const Target& target : targets) {
    for (const Case& c : cases) {
      SCOPED_TRACE(target.resource + ": " + c.name);
      s.ledger.faults().add(target.rpc, answer_http(c.reply));
      const ChildResult result = s.sandbox.run(target.args);
      EXPECT_EQ(result.status, 1);
      EXPECT_EQ(result.out, "");
      EXPECT_EQ(result.err_lines(),
                std::vector<std::string>{"error: " + c.text + " for url (" + api +
                                         target.resource + ")" +
                                         (c.is_in_doubt ? target.after_url : "")});
    }
  }
  EXPECT_TRUE(s.ledger.transactions().empty());
}

// Answers over their bound stop being read there: the ledger's at 4 MiB, an image at 64 MiB,
// whether the length is announced or the body comes in chunks without end. The child's memory
// is limited: reading such a body whole would fail there.
TEST(ServerAnswersHttpE2e, AnswersHaveABound) {
  LedgerSandbox s;
  s.sandbox.set_address_space_limit(k_child_memory);
  const std::string chain_info(protos::k_query_get_chain_info.path);
  const std::string api = s.ledger.http_address() + "ledger/api/v1/chain-info";
  const std::string image = s.ledger.http_address() + "images/big";
  struct Case {
    std::string name;
    std::string faulted;
    HttpReply reply;
    std::vector<std::string> args;
    std::string line;
  };
  const std::string ledger_bound = "error: response body larger than the 4 MiB bound for url (";
  const std::string image_bound = "error: response body larger than the 64 MiB bound for url (";
  const Case cases[] = {
      {"800 MB announced", chain_info, {.status = 200, .filler_bytes = 800'000'000},
       s.http({"get", "block-height"}), ledger_bound + api + ")"},
      {"chunks without end", chain_info,
       {.status = 200, .filler_bytes = std::uint64_t{1} << 32, .chunked = true},
       s.http({"get", "block-height"}), ledger_bound + api + ")"},
      {"an image over its bound", std::string(k_image_faults),
       {.status = 200, .content_type = "image/png", .filler_bytes = (std::uint64_t{64} << 20) + 1},
       s.http({"get", "image", "big"}), image_bound + image + ")"},
      {"an image in chunks without end", std::string(k_image_faults),
       {.status = 200, .content_type = "image/png", .filler_bytes = std::uint64_t{1} << 32,
        .chunked = true},
       s.http({"get", "image", "big"}), image_bound + image + ")"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    s.ledger.faults().add(c.faulted, answer_http(c.reply));
    const ChildResult result = s.sandbox.run(c.args);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err_lines(), std::vector<std::string>{c.line});
    EXPECT_FALSE(result.timed_out);
  }
}

// A server that switches protocols unasked has given no answer, whatever follows the head
// (bytes, a close, or nothing while the connection stays open): the transfer ends with that
// head. An interim head that the connection's end leaves last is no answer either. Each fails
// a read like a 3xx, over HTTP and over TLS, for the ledger API and the image store (whose
// download says "image not found" for every failure of the store). An image upload that got
// only an interim head may have been stored, and says so; a 101 is a final head, and fails it
// like a 3xx.
TEST(ServerAnswersHttpE2e, AnInformationalAnswerIsNoAnswer) {
  const TestCertificates certificates = make_test_certificates();
  struct Reply {
    std::string name;
    HttpReply reply;
    std::string status;
  };
  // "\x08\x07" decodes as a chain at height 7.
  const Reply replies[] = {
      {"101, then bytes", {.status = 101, .body = "\x08\x07"}, "101 Switching Protocols"},
      {"101, then silence",
       {.status = 101, .content_type = "",
        .headers = {{"Upgrade", "websocket"}, {"Connection", "Upgrade"}},
        .silent_after_head = true},
       "101 Switching Protocols"},
      {"100, then a close", {.status = 100, .body = "\x08\x07"}, "100 Continue"},
      {"102, then a close", {.status = 102, .body = "\x08\x07"}, "102 Processing"},
      {"103, then a close", {.status = 103, .body = "\x08\x07"}, "103 Early Hints"},
  };
  for (const bool tls : {false, true}) {
    SCOPED_TRACE(tls ? "https" : "http");
    LedgerSandbox s(tls ? http_over_tls(certificates) : ledger_options_with_http());
    s.sandbox.write("ca.pem", certificates.ca_pem);
    const auto at_ledger = [&](std::vector<std::string> args) {
      return at_http_face(s, tls, std::move(args));
    };
    const std::string api = s.ledger.http_address() + "ledger/api/v1/";
    struct Case {
      std::string faulted;
      std::vector<std::string> args;
      std::string url;  // empty: the command has a line of its own
      bool is_change;
    };
    const Case cases[] = {
        {std::string(protos::k_query_get_chain_info.path), at_ledger({"get", "block-height"}),
         api + "chain-info", false},
        {std::string(protos::k_query_get_account_metadata.path),
         at_ledger({"get", "account-metadata", k_from}), api + "account-metadata", false},
        {std::string(k_image_faults), at_ledger({"create", "image", "-n", "x", "-d", "YQ=="}),
         s.ledger.http_address() + "images/x", true},
        {std::string(k_image_faults), at_ledger({"get", "image", "x"}), "", false},
    };
    for (const Reply& r : replies) {
      for (const Case& c : cases) {
        SCOPED_TRACE(r.name + ": " + c.args[6] + " " + c.args[7]);
        s.ledger.faults().add(c.faulted, answer_http(r.reply));
        const ChildResult result = s.sandbox.run(c.args);
        std::string line = "error: HTTP status informational (" + r.status + ") for url (" +
                           c.url + ")";
        if (c.url.empty()) line = "error: image not found";
        if (c.is_change && !r.status.starts_with("101")) {
          line = "error: connection lost after the request was sent for url (" + c.url +
                 "); the server may have applied it";
        } else if (c.is_change) {
          // A 101 is no verdict on the request either.
          line += "; the server may have applied it";
        }
        EXPECT_FALSE(result.timed_out);
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err_lines(), std::vector<std::string>{line});
      }
    }
    EXPECT_TRUE(s.ledger.images().empty());
  }
}

// A reply whose final head never ended (its empty line never came) is no answer, whatever it
// held so far: the server closes the connection cleanly (a FIN; over TLS a close_notify first)
// after the status line alone (also a 503's), inside a header line, after a whole header line,
// after a line of one space (which continues the head, it does not end it), or after an interim
// head (100, 102, 103) with its empty line. A read fails like a broken answer, or with the
// status it saw; a transaction, a migration and an image upload, which the server may have
// applied (the test ledger applies the transaction and the migration first, and they are stored
// once), end with the line that says so. A transaction whose answer is cut in the middle of its
// body ends the same way. Nothing is printed on standard output.
TEST(ServerAnswersHttpE2e, AReplyCutShortIsNoAnswer) {
  const TestCertificates certificates = make_test_certificates();
  struct Reply {
    std::string name;
    HttpReply reply;
    // What a read of chain-info says ("request or response body error"); empty: the reply is
    // scripted only for the transaction and the migration, not for the read and the upload.
    std::string read_says;
  };
  const std::string broken = "request or response body error";
  const Reply plain_replies[] = {
      {"the status line alone", {.raw = "HTTP/1.1 200 OK\r\n"}, broken},
      {"a head cut inside a header line", {.raw = "HTTP/1.1 200 OK\r\nContent-Le"},
       broken},
      {"a head cut after a whole header line",
       {.raw = "HTTP/1.1 200 OK\r\nContent-Type: application/x-protobuf\r\n"}, broken},
      {"a head whose last line holds a space", {.raw = "HTTP/1.1 200 OK\r\nX: y\r\n \r\n"},
       broken},
      {"a 503 status line alone", {.raw = "HTTP/1.1 503 Service Unavailable\r\n"},
       "HTTP status server error (503 Service Unavailable)"},
      {"100 alone", {.raw = "HTTP/1.1 100 Continue\r\n\r\n"},
       "HTTP status informational (100 Continue)"},
      {"102 alone", {.raw = "HTTP/1.1 102 Processing\r\n\r\n"},
       "HTTP status informational (102 Processing)"},
      {"103 alone", {.raw = "HTTP/1.1 103 Early Hints\r\nLink: </a.css>\r\n\r\n"},
       "HTTP status informational (103 Early Hints)"},
      {"a body cut in the middle", {.status = 200, .body = "0123456789", .cut_short = true}, ""},
  };
  const Reply tls_replies[] = {{"the status line alone, then close_notify",
                                {.raw = "HTTP/1.1 200 OK\r\n"}, broken}};
  // Each document created is new: the ledger applies each of them.
  int created = 0;
  const auto new_id = [&] {
    return "00000000-0000-4000-8000-0000000000" + std::to_string(10 + created++);
  };
  for (const bool tls : {false, true}) {
    SCOPED_TRACE(tls ? "https" : "http");
    LedgerSandbox s(tls ? http_over_tls(certificates) : ledger_options_with_http());
    s.sandbox.write("ca.pem", certificates.ca_pem);
    const std::string api = s.ledger.http_address() + "ledger/api/v1/";
    const std::string transaction(protos::k_tx_create_transaction.path);
    const std::string may_have_applied =
        "error: connection lost after the request was sent for url (" + api +
        "transaction); the ledger may have applied it";
    for (const Reply& r : tls ? std::span<const Reply>(tls_replies)
                              : std::span<const Reply>(plain_replies)) {
      struct Case {
        std::string name;
        std::string faulted;
        bool served;  // the ledger applies the request before the reply goes out
        std::vector<std::string> args;
        std::string line;
      };
      s.sandbox.write("migration.yaml",
                      "- create: {accountMetadata: {id: " + new_id() + ", name: migrated}}\n");
      std::vector<Case> cases = {
          {"a transaction", transaction, true,
           at_http_face(s, tls,
                        {"create", "account-metadata", "--id", new_id(), "--name", "created"}),
           may_have_applied},
          {"a migration", transaction, true,
           at_http_face(s, tls, {"run", "migration.yaml", "migration"}), may_have_applied},
      };
      if (!r.read_says.empty()) {
        cases.push_back({"a read", std::string(protos::k_query_get_chain_info.path), false,
                         at_http_face(s, tls, {"get", "block-height"}),
                         "error: " + r.read_says + " for url (" + api + "chain-info)"});
        cases.push_back({"an image upload", std::string(k_image_faults), false,
                         at_http_face(s, tls, {"create", "image", "-n", "x", "-d", "YQ=="}),
                         "error: connection lost after the request was sent for url (" +
                             s.ledger.http_address() +
                             "images/x); the server may have applied it"});
      }
      for (const Case& c : cases) {
        SCOPED_TRACE(r.name + ": " + c.name);
        s.ledger.faults().add(c.faulted,
                              c.served ? serve_then_answer(r.reply) : answer_http(r.reply));
        const std::size_t before = s.ledger.transactions().size();
        const ChildResult result = s.sandbox.run(c.args);
        EXPECT_FALSE(result.timed_out);
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err_lines(), std::vector<std::string>{c.line});
        EXPECT_EQ(s.ledger.transactions().size(), before + (c.served ? 1 : 0));
      }
    }
    EXPECT_TRUE(s.ledger.images().empty());
  }
}

// An answer with neither a length nor chunks ends where its connection ends. Over TLS that end
// counts only when a close_notify made it: cut at a field's end and closed with a FIN alone, a
// refused transaction's answer is no answer (the ledger may have applied it), and a listing's
// is a broken one; nothing is printed. The same answers whole and ended by a close_notify are
// read: the ledger's refusal, and all three records, as when the answer has a length. Over
// plain HTTP the connection's end is the only end there is, and the whole answers are read.
TEST(ServerAnswersHttpE2e, OverTlsAnAnswerEndedByTheConnectionIsWholeOnlyWithCloseNotify) {
  const TestCertificates certificates = make_test_certificates();
  sdk::transaction::TransactionResponse refused;
  refused.set_tx_id(77);
  refused.mutable_error()->set_code(sdk::transaction::TransactionError::UNAUTHORIZED);
  refused.mutable_error()->set_message("not authorized to create banks");
  sdk::transaction::TransactionResponse tx_id_alone;
  tx_id_alone.set_tx_id(77);
  sdk::ListAccountMetadataResponse listing;
  int index = 0;
  for (const std::string name : {"first", "second", "third"}) {
    sdk::model::AccountMetadata& metadata = *listing.add_accounts();
    metadata.set_id(std::string(15, '\0') + static_cast<char>(++index));
    metadata.set_name(name);
  }
  sdk::ListAccountMetadataResponse first_alone;
  *first_alone.add_accounts() = listing.accounts(0);
  // Fields go out in the order of their numbers: a cut after the first ones is a prefix.
  const std::string whole_refusal = protos::encode(refused);
  const std::string cut_refusal = whole_refusal.substr(0, protos::encode(tx_id_alone).size());
  const std::string whole_listing = protos::encode(listing);
  const std::string cut_listing = whole_listing.substr(0, protos::encode(first_alone).size());
  const std::string transaction(protos::k_tx_create_transaction.path);
  const std::string list(protos::k_query_list_account_metadata.path);
  for (const bool tls : {false, true}) {
    SCOPED_TRACE(tls ? "https" : "http");
    LedgerSandbox s(tls ? http_over_tls(certificates) : ledger_options_with_http());
    s.sandbox.write("ca.pem", certificates.ca_pem);
    const std::string api = s.ledger.http_address() + "ledger/api/v1/";
    const std::vector<std::string> create = at_http_face(
        s, tls,
        {"create", "account-metadata", "--id", "00000000-0000-4000-8000-000000000077", "--name",
         "created"});
    const std::vector<std::string> find = at_http_face(s, tls, {"find", "account-metadata", "-n", "x"});
    // The listing as an answer with a length gives it.
    s.ledger.faults().add(list, answer_http({.status = 200, .body = whole_listing}));
    const ChildResult framed = s.sandbox.run(find);
    ASSERT_EQ(framed.status, 0) << framed.err;
    ASSERT_NE(framed.out.find("third"), std::string::npos) << framed.out;
    struct Case {
      std::string name;
      std::string faulted;
      std::string body;
      bool close_notify;
      std::vector<std::string> args;
      int status;
      std::string out;
      std::vector<std::string> err;
    };
    std::vector<Case> cases = {
        {"the whole refusal", transaction, whole_refusal, true, create, 1, "",
         {"error: not authorized to create banks"}},
        {"the whole listing", list, whole_listing, true, find, 0, framed.out, {}},
    };
    if (tls) {
      cases.push_back({"the refusal cut after its tx_id, without close_notify", transaction,
                       cut_refusal, false, create, 1, "",
                       {"error: connection lost after the request was sent for url (" + api +
                        "transaction); the ledger may have applied it"}});
      cases.push_back({"the listing cut after its first record, without close_notify", list,
                       cut_listing, false, find, 1, "",
                       {"error: request or response body error for url (" + api +
                        "accounts-metadata)"}});
    }
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      s.ledger.faults().add(c.faulted, answer_http({.status = 200,
                                                    .body = c.body,
                                                    .close_framed = true,
                                                    .without_close_notify = !c.close_notify}));
      const ChildResult result = s.sandbox.run(c.args);
      EXPECT_EQ(result.status, c.status);
      EXPECT_EQ(result.out, c.out);
      EXPECT_EQ(result.err_lines(), c.err);
    }
    EXPECT_TRUE(s.ledger.transactions().empty());
  }
}

// libcurl reads a body up to the connection's end when it holds no length of it and no chunks
// frame it, also after a head that only its own reading makes sense of: a blank before the colon
// of "Content-Length" or of "Transfer-Encoding" (it takes neither field), a status line that
// reads "HTTP/2 200" on an HTTP/1.1 connection, a length too large to hold. Over TLS such an
// answer, cut in half and ended without close_notify, is no answer: an image and a listing fail,
// and nothing is printed. A length that libcurl reads ("Content-Length: N, N" as N, or a proper
// one) frames the whole body however its connection ends.
TEST(ServerAnswersHttpE2e, OverTlsABodyIsFramedAsLibcurlReadsIt) {
  const TestCertificates certificates = make_test_certificates();
  LedgerSandbox s(http_over_tls(certificates));
  s.sandbox.write("ca.pem", certificates.ca_pem);
  sdk::ListAccountMetadataResponse listing;
  for (const std::string name : {"first", "second", "third"}) {
    sdk::model::AccountMetadata& metadata = *listing.add_accounts();
    metadata.set_id(std::string(15, '\0') + name[0]);
    metadata.set_name(name);
  }
  sdk::ListAccountMetadataResponse first_alone;
  *first_alone.add_accounts() = listing.accounts(0);
  const std::string list(protos::k_query_list_account_metadata.path);
  const std::string api = s.ledger.http_address() + "ledger/api/v1/";
  struct Target {
    std::string name;
    std::string faulted;
    std::string body;
    std::size_t half;  // where the cut falls: the listing's at a field's end, so what came decodes
    std::vector<std::string> args;
    std::string cut_line;
  };
  const Target targets[] = {
      {"an image", std::string(k_image_faults), std::string(200'000, 'p'), 100'000,
       at_http_face(s, true, {"get", "image", "pic"}), "error: image not found"},
      {"a listing", list, protos::encode(listing), protos::encode(first_alone).size(),
       at_http_face(s, true, {"find", "account-metadata", "-n", "x"}),
       "error: request or response body error for url (" + api + "accounts-metadata)"},
  };
  for (const Target& target : targets) {
    SCOPED_TRACE(target.name);
    // What the command prints of the whole answer.
    s.ledger.faults().add(target.faulted, answer_http({.status = 200, .body = target.body}));
    const ChildResult whole = s.sandbox.run(target.args);
    ASSERT_EQ(whole.status, 0) << whole.err;
    const std::string length = std::to_string(target.body.size());
    struct Case {
      std::string name;
      std::string head;
      bool is_cut;  // half the body, then a FIN alone; else the whole body, then a FIN alone
    };
    const Case cases[] = {
        {"Content-Length with a blank before the colon",
         "HTTP/1.1 200 OK\r\nContent-Length : " + length + "\r\n\r\n", true},
        {"Transfer-Encoding with a blank before the colon",
         "HTTP/1.1 200 OK\r\nTransfer-Encoding : chunked\r\n\r\n", true},
        {"a status line HTTP/2 200", "HTTP/2 200\r\n\r\n", true},
        {"a length libcurl reads as " + length,
         "HTTP/1.1 200 OK\r\nContent-Length: " + length + ", " + length + "\r\n\r\n", false},
        {"a proper length", "HTTP/1.1 200 OK\r\nContent-Length: " + length + "\r\n\r\n",
         false},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      const std::string body = c.is_cut ? target.body.substr(0, target.half) : target.body;
      s.ledger.faults().add(target.faulted,
                            answer_http({.raw = c.head + body, .without_close_notify = true}));
      const ChildResult result = s.sandbox.run(target.args);
      EXPECT_EQ(result.status, c.is_cut ? 1 : 0);
      const std::string out = c.is_cut ? "" : whole.out;
      EXPECT_TRUE(result.out == out) << result.out.size() << " bytes printed, not " << out.size();
      EXPECT_EQ(result.err_lines(),
                c.is_cut ? std::vector<std::string>{target.cut_line} : whole.err_lines());
    }
  }
  // A length too large to hold: libcurl reads the body up to the connection's end.
  s.ledger.faults().add(
      list, answer_http({.raw = "HTTP/1.1 200 OK\r\nContent-Length: 99999999999999999999\r\n\r\n" +
                                    protos::encode(first_alone),
                         .without_close_notify = true}));
  const ChildResult result = s.sandbox.run(targets[1].args);
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err_lines(), std::vector<std::string>{targets[1].cut_line});
}

// A change is judged by the status that libcurl read: a status line with two blanks, or one
// that names its protocol in small letters, is a 200 to libcurl, and a change that the ledger
// applied and answered so in full is done.
TEST(ServerAnswersHttpE2e, AChangeIsJudgedByTheStatusLibcurlRead) {
  LedgerSandbox s;
  sdk::transaction::TransactionResponse applied;
  applied.set_tx_id(77);
  const std::string answer = protos::encode(applied);
  const std::string length = std::to_string(answer.size());
  const std::string transaction(protos::k_tx_create_transaction.path);
  const std::string status_lines[] = {"HTTP/1.1  200 OK", "http/1.1 200 OK"};
  int created = 0;
  for (const std::string& status_line : status_lines) {
    SCOPED_TRACE(status_line);
    const std::string id = "00000000-0000-4000-8000-00000000007" + std::to_string(created++);
    s.ledger.faults().add(transaction,
                          serve_then_answer({.raw = status_line + "\r\nContent-Length: " + length +
                                                    "\r\n\r\n" + answer}));
    const std::size_t before = s.ledger.transactions().size();
    const ChildResult result =
        s.sandbox.run(s.http({"create", "account-metadata", "--id", id, "--name", "created"}));
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, id + "\n");
    EXPECT_EQ(result.err_lines(), std::vector<std::string>{"Created account-metadata resource:"});
    EXPECT_EQ(s.ledger.transactions().size(), before + 1);
  }
}

// Behind a tunnelling proxy (https_proxy), the proxy's own "200 Connection established" is not
// the server's answer: an upload is done only when the store has it, and a read gives the
// ledger's answer.
TEST(ServerAnswersHttpE2e, ThroughATunnellingProxy) {
  const TestCertificates certificates = make_test_certificates();
  LedgerSandbox s(http_over_tls(certificates));
  s.sandbox.write("ca.pem", certificates.ca_pem);
  const std::vector<std::string> at_ledger = {"--http", "-s", s.http_authority(),
                                              "--ca-cert", "ca.pem", "-k", "key.der"};
  const auto with = [&](std::vector<std::string> args) {
    args.insert(args.begin(), at_ledger.begin(), at_ledger.end());
    return args;
  };
  const ChildResult direct = s.sandbox.run(with({"get", "block-height"}));
  ASSERT_EQ(direct.status, 0) << direct.err;

  ConnectProxy proxy;
  ASSERT_TRUE(proxy.is_listening());
  s.sandbox.set_env("https_proxy", proxy.address());
  const QelCase cases[] = {
      {"an upload", with({"create", "image", "-n", "x", "-d", "YQ=="}), 0, "", {}},
      {"a read", with({"get", "block-height"}), 0, direct.out, {}},
  };
  expect_runs(s.sandbox, cases);
  EXPECT_EQ(s.ledger.images(), (std::map<std::string, std::string>{{"x", "a"}}));
  EXPECT_EQ(proxy.tunnels(), std::vector<std::string>(2, s.http_authority()));
}

// The image store answers at the ledger's address with the ledger's certificate: --ca-cert
// vouches for both.
TEST(ServerAnswersHttpE2e, TheImageStoreTrustsTheCaFile) {
  const TestCertificates certificates = make_test_certificates();
  LedgerSandbox s(http_over_tls(certificates));
  s.ledger.seed_image("logo", "\x89PNG");
  s.sandbox.write("ca.pem", certificates.ca_pem);
  const std::string server = s.http_authority();
  const QelCase cases[] = {
      {"trusted through the CA file", {"-s", server, "--ca-cert", "ca.pem", "get", "image", "logo"},
       0, "iVBORw==\n", {}},
      {"also with --http", {"--http", "-s", server, "--ca-cert", "ca.pem", "-k", "key.der", "get",
                            "image", "logo"}, 0, "iVBORw==\n", {}},
      {"not trusted without it", {"-s", server, "get", "image", "logo"}, 1, "",
       {"error: image not found"}},
  };
  expect_runs(s.sandbox, cases);
}

}  // namespace
}  // namespace qel::test_support
