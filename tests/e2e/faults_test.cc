// Faults end to end, over both transports: a ledger that answers garbage, nothing, late or
// not at all, a request too large for it, and a disk that fills up while a command writes its
// file. Each run ends with its one error line and status, without a crash, a hang or a
// half-written file.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <future>
#include <regex>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "codecs/src/hex.h"
#include "protos/src/service_methods.h"
#include "tests/e2e/create_fixture.h"
#include "tests/e2e/ledger_fixture.h"
#include "tests/ledger/call_gate.h"
#include "tests/support/h2_test_server.h"
#include "tests/support/test_certificates.h"

namespace qel::test_support {
namespace {

const std::string k_from = "01800002000000000300000000000003";

// The files left in a directory, by name.
std::vector<std::string> files_in(const std::filesystem::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

class FaultsE2e : public ::testing::TestWithParam<Transport>, public LedgerSandbox {
 protected:
  std::vector<std::string> at_ledger(std::vector<std::string> args) const {
    return over(GetParam(), std::move(args));
  }
  bool is_http() const { return GetParam() == Transport::http; }
};

// The ledger's answer replaced, for a read and for a transaction. Over HTTP an empty body is
// the empty record, all defaults: it cannot be told from an answer without a message. An answer
// to a transaction that cannot be read came after the ledger had the whole request: the line
// says that it may have applied it.
TEST_P(FaultsE2e, AnswersThatAreNoAnswer) {
  const std::string read(protos::k_query_get_chain_info.path);
  const std::string write(protos::k_tx_create_transaction.path);
  const std::vector<std::string> block_height = at_ledger({"get", "block-height"});
  const std::vector<std::string> invoke =
      at_ledger({"invoke", "action", "-n", "ping", "--from", k_from, "--payload", "hi"});
  const std::string garbage = "error: failed to decode Protobuf message: invalid varint";
  const std::string applied = "; the ledger may have applied it";
  struct Case {
    std::string name;
    std::string method;
    Fault fault;
    std::vector<std::string> args;
    int status;
    std::string out;
    std::vector<std::string> err;
  };
  const Case cases[] = {
      {"garbage for a read", read, undecodable_answer(), block_height, 1, "", {garbage}},
      {"garbage for a transaction", write, undecodable_answer(), invoke, 1, "",
       {garbage + applied}},
      is_http() ? Case{"an empty read", read, ok_without_message(), block_height, 0, "0\n", {}}
                : Case{"no message for a read", read, ok_without_message(), block_height, 1, "",
                       {"error: Missing response message."}},
      is_http() ? Case{"an empty transaction answer", write, ok_without_message(), invoke, 0, "",
                       {"Invoked action ping in txId 0"}}
                : Case{"no message for a transaction", write, ok_without_message(), invoke, 1,
                       "", {"error: Missing response message." + applied}},
      {"refused without answer headers", read,
       refuse_trailers_only(grpc::StatusCode::UNAVAILABLE, "draining"), block_height, 1, "",
       {is_http() ? "error: HTTP status server error (503 Service Unavailable) for url (" +
                        ledger.http_address() + "ledger/api/v1/chain-info)"
                  : "error: draining"}},
      {"a slow read is waited for", read, delay_by(std::chrono::milliseconds(1500)), block_height,
       0, "0\n", {}},
      {"a slow transaction is waited for", write, delay_by(std::chrono::milliseconds(1500)), invoke,
       0, "", {"Invoked action ping in txId 1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ledger.faults().add(c.method, c.fault);
    const ChildResult result = sandbox.run(c.args);
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(result.out, c.out);
    EXPECT_EQ(result.err_lines(), c.err);
    EXPECT_FALSE(result.timed_out);
  }
}

TEST_P(FaultsE2e, NoServerListening) {
  const std::vector<std::string> args = {"-s", "127.0.0.1:1", "--no-tls", "-k", "key.der",
                                         "get", "block-height"};
  std::vector<std::string> with_transport = args;
  if (is_http()) with_transport.insert(with_transport.begin(), "--http");
  const ChildResult result = sandbox.run(with_transport);
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err_lines(),
            std::vector<std::string>{
                is_http() ? "error: error sending request for url "
                            "(http://127.0.0.1:1/ledger/api/v1/chain-info)"
                          : "error: failed to connect to all addresses; last error: UNKNOWN: "
                            "ipv4:127.0.0.1:1: Failed to connect to remote host: Connection "
                            "refused"});
  // Refused at once: a client that waited for a server to come up would be killed at the run's
  // time limit instead.
  EXPECT_FALSE(result.timed_out);
}

// A transaction far above what the ledger takes in one gRPC message (its HTTP face takes bodies
// of up to 64 MiB).
TEST(FaultsGrpcE2e, ARequestTooLargeForTheLedger) {
  LedgerSandbox s;
  s.sandbox.write("payload.bin", std::string(5 << 20, 'x'));
  const ChildResult result = s.sandbox.run(
      s.grpc({"invoke", "action", "-n", "big", "--from", k_from, "-f", "payload.bin"}));
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, "");
  // The request's size varies by a byte or two with its signature's encoding.
  ASSERT_EQ(result.err_lines().size(), 1u);
  const std::regex too_large(
      R"(error: Received message larger than max \(52430\d\d vs\. 4194304\))");
  EXPECT_TRUE(std::regex_match(result.err_lines()[0], too_large)) << result.err;
  EXPECT_TRUE(s.ledger.transactions().empty());
}

// The number of document operations in a transaction request message; -1 when it does not
// decode.
int operations_in_message(std::string_view message) {
  const auto envelope = protos::decode<sdk::RequestEnvelope>(message);
  if (!envelope) return -1;
  const auto payload =
      protos::decode<sdk::transaction::TransactionRequestPayload>(envelope->payload());
  if (!payload) return -1;
  return payload->data().document_operations().operations_size();
}

// The same, of a gRPC transaction request as it went over the wire (behind gRPC's 5 bytes of
// framing).
int operations_in(const std::string& body) {
  if (body.size() < 5) return -1;
  return operations_in_message(std::string_view(body).substr(5));
}

// Runs qel with `args` against the bare HTTP/2 `server` in plaintext, signing with key.der.
ChildResult run_in_plaintext(QelSandbox& sandbox, const H2TestServer& server,
                             const std::vector<std::string>& args) {
  std::vector<std::string> all = {"-s", server.authority(), "--no-tls", "-k", "key.der"};
  all.insert(all.end(), args.begin(), args.end());
  return sandbox.run(all);
}

// A server or proxy that resets the stream once the whole request has arrived, as one that
// sheds a call does (ENHANCE_YOUR_CALM reads RESOURCE_EXHAUSTED, like the ledger's "too
// large"). The request went out once and is not sent again: a migration is not halved, and a
// change says that the ledger may have applied it. A read is a broken connection.
TEST(FaultsGrpcE2e, AStreamResetAfterTheRequestIsNoAnswer) {
  QelSandbox sandbox;
  sandbox.write("key.der", fixed_key_pkcs8());
  sandbox.write("two.yaml",
                "- create: {accountMetadata: {id: 00000000-0000-4000-8000-000000000001, name: a}}\n"
                "- create: {accountMetadata: {id: 00000000-0000-4000-8000-000000000002, name: b}}\n");
  const std::string interrupted = "error: connection to server was interrupted";
  const std::string applied = interrupted + "; the ledger may have applied it";
  const std::vector<std::string> migration = {"run", "two.yaml", "migration"};
  const std::vector<std::string> single = {"create", "account-metadata", "--id",
                                           "00000000-0000-4000-8000-000000000003", "--name", "c"};
  struct Case {
    std::string name;
    std::uint32_t reset;
    std::vector<std::string> args;
    std::string line;
    int operations;  // in the one request; -1 for a read
  };
  const Case cases[] = {
      {"a migration, ENHANCE_YOUR_CALM", k_h2_enhance_your_calm, migration, applied, 2},
      {"a single change, ENHANCE_YOUR_CALM", k_h2_enhance_your_calm, single, applied, 1},
      {"a single change, CANCEL", k_h2_cancel, single, applied, 1},
      {"a single change, INTERNAL_ERROR", k_h2_internal_error, single, applied, 1},
      {"a read, ENHANCE_YOUR_CALM", k_h2_enhance_your_calm, {"get", "block-height"}, interrupted,
       -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    H2TestServer server(answer_always(H2Answer::reset(c.reset)));
    ASSERT_TRUE(server.is_listening());
    const ChildResult result = run_in_plaintext(sandbox, server, c.args);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err_lines(), std::vector<std::string>{c.line});
    const std::vector<std::string> requests = server.request_bodies();
    EXPECT_EQ(requests.size(), 1u);
    if (c.operations >= 0 && !requests.empty()) {
      EXPECT_EQ(operations_in(requests[0]), c.operations);
    }
  }
}

// What an ordinary HTTP/2 web server sends for an empty 200: one HEADERS frame that ends the
// stream, with no grpc-status. gRPC makes a status of its own of it, after the whole request
// arrived: one error line, over plaintext and TLS, and after a change the line says that the
// ledger may have applied it. The request goes out once.
TEST(FaultsGrpcE2e, AnAnswerWithoutAStatusIsOneErrorLine) {
  QelSandbox sandbox;
  sandbox.write("key.der", fixed_key_pkcs8());
  const TestCertificates certificates = make_test_certificates();
  sandbox.write("ca.pem", certificates.ca_pem);
  const TlsIdentity identity{certificates.server_cert_pem, certificates.server_key_pem};
  const std::string no_status = "error: No status received";
  const std::vector<std::string> role = {"create", "role", "-r", "rule -c roles -p Read"};
  struct Case {
    std::string name;
    bool tls;
    std::vector<H2Header> headers;
    std::vector<std::string> args;
    std::string line;
  };
  const Case cases[] = {
      {"a read, plaintext", false, {}, {"get", "block-height"}, no_status},
      {"a read, TLS", true, {}, {"get", "block-height"}, no_status},
      {"a change, plaintext", false, {}, role, no_status + "; the ledger may have applied it"},
      {"a change, TLS", true, {}, role, no_status + "; the ledger may have applied it"},
      {"a change, gRPC's content type", false, {{"content-type", "application/grpc"}}, role,
       no_status + "; the ledger may have applied it"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    H2TestServer server(answer_always(H2Answer::headers_only(200, c.headers)),
                        {.tls = c.tls ? std::optional(identity) : std::nullopt});
    ASSERT_TRUE(server.is_listening());
    std::vector<std::string> args = {"-s", server.authority(), "-k", "key.der"};
    if (c.tls) {
      args.insert(args.end(), {"--ca-cert", "ca.pem"});
    } else {
      args.push_back("--no-tls");
    }
    args.insert(args.end(), c.args.begin(), c.args.end());
    const ChildResult result = sandbox.run(args);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err_lines(), std::vector<std::string>{c.line});
    EXPECT_EQ(server.requests(), 1);
  }
}

// A GOAWAY whose last stream id lies below the call's stream says that the server did not
// process it; the client still does not send it again, on a fresh connection or anywhere, whatever
// the GOAWAY's code and debug data and whether the connection then ends: a change reaches the
// server once and says that the ledger may have applied it, a migration ends with its chunk sent
// once, and a read is one error line.
TEST(FaultsGrpcE2e, AGoAwayBelowTheStreamSendsNothingAgain) {
  QelSandbox sandbox;
  sandbox.write("key.der", fixed_key_pkcs8());
  sandbox.write("two.yaml",
                "- create: {accountMetadata: {id: 00000000-0000-4000-8000-000000000001, name: a}}\n"
                "- create: {accountMetadata: {id: 00000000-0000-4000-8000-000000000002, name: b}}\n");
  const std::string interrupted = "error: connection to server was interrupted";
  const std::string applied = interrupted + "; the ledger may have applied it";
  struct Action {
    std::string name;
    std::vector<std::string> args;
    std::string line;
    int operations;  // in the one request; -1 for a read
  };
  const Action actions[] = {
      {"a change", {"create", "role", "-r", "rule -c roles -p Read"}, applied, -1},
      {"a migration", {"run", "two.yaml", "migration"}, applied, 2},
      {"a read", {"get", "block-height"}, interrupted, -1},
  };
  struct GoAway {
    std::string name;
    std::uint32_t code;
    std::string debug;
  };
  const GoAway go_aways[] = {
      {"NO_ERROR", k_h2_no_error, ""},
      {"INTERNAL_ERROR", k_h2_internal_error, ""},
      {"ENHANCE_YOUR_CALM", k_h2_enhance_your_calm, ""},
      {"too_many_pings", k_h2_enhance_your_calm, "too_many_pings"},
  };
  for (const Action& action : actions) {
    for (const GoAway& go_away : go_aways) {
      for (const bool keep_open : {false, true}) {
        SCOPED_TRACE(action.name + ", " + go_away.name + (keep_open ? ", kept open" : ", closed"));
        // The call's stream is 1: a last stream id of 0 names none.
        H2TestServer server(answer_always(H2Answer::go_away(go_away.code, go_away.debug, 0,
                                                            keep_open)));
        ASSERT_TRUE(server.is_listening());
        const ChildResult result = run_in_plaintext(sandbox, server, action.args);
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err_lines(), std::vector<std::string>{action.line});
        const std::vector<std::string> requests = server.request_bodies();
        EXPECT_EQ(requests.size(), 1u);
        if (action.operations >= 0 && !requests.empty()) {
          EXPECT_EQ(operations_in(requests[0]), action.operations);
        }
      }
    }
  }
}

// A server that gives up each connection once it has answered (a GOAWAY naming the answered
// stream, then the connection's end), as one that closes idle connections does: each call of a
// run goes out once, on a fresh connection, and is answered; the reads of a batch, and the
// requests of a migration that the server first finds too large. How many connections gRPC
// opened is its own affair: the requests that arrived tell what was sent.
TEST(FaultsGrpcE2e, ConnectionsTheServerGivesUpAfterEachAnswerFailNothing) {
  QelSandbox sandbox;
  sandbox.write("key.der", fixed_key_pkcs8());
  sandbox.write("two.yaml",
                "- create: {accountMetadata: {id: 00000000-0000-4000-8000-000000000001, name: a}}\n"
                "- create: {accountMetadata: {id: 00000000-0000-4000-8000-000000000002, name: b}}\n");
  const std::string banks = "- cmd: {banks: {format: Json}}\n";
  sandbox.write("reads.yaml", banks + banks + banks);
  const H2Header grpc_type{"content-type", "application/grpc"};
  // An empty message: no banks, an accepted transaction.
  H2Answer answered = H2Answer::grpc_message("", false);
  answered.is_last_on_connection = true;
  H2Answer too_large =
      H2Answer::headers_only(200, {grpc_type, {"grpc-status", "8"}, {"grpc-message", "too large"}});
  too_large.is_last_on_connection = true;
  struct Case {
    std::string name;
    H2Script script;
    std::vector<std::string> args;
    std::string out;
    std::vector<int> operations;  // in each request, in order; empty for reads
    int requests;
  };
  const Case cases[] = {
      {"the reads of a batch", answer_always(answered), {"run", "reads.yaml", "batch"},
       "[]\n[]\n[]\n", {}, 3},
      {"a migration halved",
       [&](int connection, int) { return connection == 0 ? too_large : answered; },
       {"run", "two.yaml", "migration"}, "", {2, 1, 1}, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    H2TestServer server(c.script);
    ASSERT_TRUE(server.is_listening());
    const ChildResult result = run_in_plaintext(sandbox, server, c.args);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, c.out);
    EXPECT_EQ(result.err_lines(), std::vector<std::string>{});
    const std::vector<std::string> requests = server.request_bodies();
    EXPECT_EQ(static_cast<int>(requests.size()), c.requests);
    if (c.operations.empty()) continue;
    std::vector<int> operations;
    for (const std::string& request : requests) operations.push_back(operations_in(request));
    EXPECT_EQ(operations, c.operations);
  }
}

// A compressed answer, whatever encoding it claims: the ledger's answers need none, and gRPC
// would expand a message whole before its receive bound refuses it (the peak of one that expands
// to 500 MB: scripts/bench-answer-memory.sh). Each ends the run with one error line, the request
// sent once; after a change the line says that the ledger may have applied it.
TEST(FaultsGrpcE2e, ACompressedAnswerIsRefusedWhateverItsEncoding) {
  QelSandbox sandbox;
  sandbox.write("key.der", fixed_key_pkcs8());
  const std::string gzip = compressed_grpc_message_of_zeros(50'000'000, "gzip");
  const std::string deflate = compressed_grpc_message_of_zeros(50'000'000, "deflate");
  const std::vector<std::string> read = {"get", "block-height"};
  const std::vector<std::string> change = {"create", "role", "-r", "rule -c roles -p Read"};
  const std::string applied = "; the ledger may have applied it";
  struct Case {
    std::string name;
    std::vector<H2Header> headers;  // beside the content type
    std::string message;
    std::vector<std::string> args;
    std::string line;
  };
  const Case cases[] = {
      {"gzip, a read", {{"grpc-encoding", "gzip"}}, gzip, read,
       "error: Compression algorithm 'gzip' is disabled."},
      {"gzip, a change", {{"grpc-encoding", "gzip"}}, gzip, change,
       "error: Compression algorithm 'gzip' is disabled." + applied},
      {"deflate, a read", {{"grpc-encoding", "deflate"}}, deflate, read,
       "error: Compression algorithm 'deflate' is disabled."},
      {"flagged compressed under identity", {{"grpc-encoding", "identity"}}, gzip, read,
       "error: failed to decode Protobuf message: invalid wire type value: 7"},
      {"flagged compressed without an encoding", {}, gzip, read,
       "error: failed to decode Protobuf message: invalid wire type value: 7"},
      {"an encoding gRPC does not know", {{"grpc-encoding", "br"}}, gzip, read,
       "error: failed to decode Protobuf message: invalid wire type value: 7"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<H2Header> headers = {{"content-type", "application/grpc"}};
    headers.insert(headers.end(), c.headers.begin(), c.headers.end());
    H2Answer answer = H2Answer::with_head(200, headers, c.message);
    answer.trailers = {{"grpc-status", "0"}};
    H2TestServer server(answer_always(answer));
    ASSERT_TRUE(server.is_listening());
    const ChildResult result = run_in_plaintext(sandbox, server, c.args);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err_lines(), std::vector<std::string>{c.line});
    EXPECT_EQ(server.requests(), 1);
  }
}

// A gRPC answer over the client's bound of 4 MiB, to a change, whatever order its frames come
// in. Sent as DATA before its HEADERS, gRPC takes the call as trailers-only, as it takes a
// server's refusal of the request for its size, in the same words; but the size they name is the
// answer's, not the request's. The answer came after the server had the whole request: the
// request went out once, a migration is not halved, and the line says that the ledger (the
// directory) may have applied it. A stream reset after a directory create says so too.
TEST(FaultsGrpcE2e, AnAnswerOverTheBoundIsNoAnswerWhateverTheOrderOfItsFrames) {
  QelSandbox sandbox;
  sandbox.write("key.der", fixed_key_pkcs8());
  std::string creates;
  for (int i = 10; i < 40; ++i) {
    creates += "- create: {accountMetadata: {id: 00000000-0000-4000-8000-0000000000" +
               std::to_string(i) + ", name: a}}\n";
  }
  sandbox.write("thirty.yaml", creates);
  std::filesystem::create_directories(sandbox.home() / ".config" / "qel");
  std::ofstream(sandbox.home() / ".config" / "qel" / "access.token") << "tok\n";
  const std::string over = "Received message larger than max (5000000 vs. 4194304)";
  const std::string ledger_line = "error: " + over + "; the ledger may have applied it";
  const auto directory_line = [](std::string status) {
    return "error: status: " + status +
           "\", details: [], metadata: MetadataMap { headers: {} }; the directory may have "
           "applied it";
  };
  const std::string directory_over = directory_line("ResourceExhausted, message: \"" + over);
  const std::vector<std::string> migration = {"run", "thirty.yaml", "migration"};
  const std::vector<std::string> role = {"create", "role", "-i",
                                         "4f1c2d3e-5a6b-4c7d-8e9f-0a1b2c3d4e5f", "-n", "r",
                                         "-r", "rule -c roles -p Read"};
  const std::vector<std::string> alias = {"create", "directory-entry", "alias", "-a", "h", "-d",
                                          "H", "-t", "handle", "-i", std::string(32, '1'), "-o",
                                          "op"};
  const H2Answer data_first = H2Answer::grpc_message(std::string(5'000'000, 'x'), true);
  const H2Answer head_first = H2Answer::grpc_message(std::string(5'000'000, 'x'), false);
  struct Case {
    std::string name;
    H2Answer answer;
    std::vector<std::string> args;
    std::string line;
    int operations;  // in the one request; -1 for a directory request
  };
  const Case cases[] = {
      {"a migration, DATA first", data_first, migration, ledger_line, 30},
      {"a migration, HEADERS first", head_first, migration, ledger_line, 30},
      {"a single change, DATA first", data_first, role, ledger_line, 1},
      {"a single change, HEADERS first", head_first, role, ledger_line, 1},
      {"a directory create, DATA first", data_first, alias, directory_over, -1},
      {"a directory create, HEADERS first", head_first, alias, directory_over, -1},
      {"a directory create, its stream reset", H2Answer::reset(k_h2_internal_error), alias,
       directory_line("Internal, message: \"Received RST_STREAM with error code 2"), -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    H2TestServer server(answer_always(c.answer));
    ASSERT_TRUE(server.is_listening());
    const ChildResult result = run_in_plaintext(sandbox, server, c.args);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err_lines(), std::vector<std::string>{c.line});
    std::vector<int> sent;  // the operations in each request that arrived
    for (const std::string& body : server.request_bodies()) {
      sent.push_back(c.operations >= 0 ? operations_in(body) : -1);
    }
    EXPECT_EQ(sent, std::vector<int>{c.operations});
  }
}

// The ledger applies each change, and its answer carries metadata over gRPC's limit of 8 KiB (a
// proxy's 20,000 bytes), in its headers or in its trailers. gRPC refuses the answer with
// RESOURCE_EXHAUSTED, which is not the ledger finding the request too large: a migration is not
// halved but ends with its one request, and a change says that the ledger may have applied it.
// A read says what gRPC said.
TEST(FaultsGrpcE2e, AnswerMetadataOverTheLimitIsNoAnswer) {
  LedgerSandbox s;
  const std::string id = "00000000-0000-4000-8000-000000000001";
  ASSERT_EQ(s.sandbox.run(s.grpc({"create", "account-metadata", "--id", id, "--name", "v"})).status,
            0);
  std::string renames;
  for (int i = 0; i < 8; ++i) {
    renames += "- cmd: {accountMetadata: {id: " + id + ", name: v" + std::to_string(i) + "}}\n";
  }
  s.sandbox.write("renames.yaml", renames);
  const std::string write(protos::k_tx_create_transaction.path);
  const std::string read(protos::k_query_get_chain_info.path);
  const std::string refused = "error: received initial metadata size exceeds limit";
  const std::string applied = refused + "; the ledger may have applied it";
  const std::vector<std::string> migration = {"run", "renames.yaml", "migration"};
  const auto single = [](std::string_view last_digit) {
    return std::vector<std::string>{
        "create", "account-metadata", "--id",
        "00000000-0000-4000-8000-00000000000" + std::string(last_digit), "--name", "c"};
  };
  using Place = Fault::Place;
  struct Case {
    std::string name;
    Place place;
    std::string method;
    std::vector<std::string> args;
    std::string line;
    int operations;  // in the one request; -1 for a read
  };
  const Case cases[] = {
      {"a migration, trailers", Place::Trailers, write, migration, applied, 8},
      {"a migration, answer headers", Place::Headers, write, migration, applied, 8},
      {"a single change, trailers", Place::Trailers, write, single("2"), applied, 1},
      {"a single change, answer headers", Place::Headers, write, single("3"), applied, 1},
      {"a read", Place::Headers, read, {"get", "block-height"}, refused, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::size_t calls_before = s.ledger.calls().size();
    const std::size_t applied_before = s.ledger.transactions().size();
    s.ledger.faults().add(c.method, with_metadata(c.place, 20'000), 16);
    const ChildResult result = s.sandbox.run(s.grpc(c.args));
    s.ledger.faults().clear();
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err_lines(), std::vector<std::string>{c.line});
    const auto calls = s.ledger.calls();
    EXPECT_EQ(calls.size(), calls_before + 1);
    if (calls.size() <= calls_before) continue;
    EXPECT_EQ(calls[calls_before].method, c.method);
    if (c.operations < 0) continue;
    EXPECT_EQ(operations_in_message(calls[calls_before].request), c.operations);
    // Applied once, whole.
    const auto transactions = s.ledger.transactions();
    EXPECT_EQ(transactions.size(), applied_before + 1);
    if (transactions.size() <= applied_before) continue;
    EXPECT_FALSE(transactions[applied_before].response().has_error());
  }
}

// An observation answered DATA first: its message, then one HEADERS frame with the answer's head
// and its status, which gRPC takes as trailers-only although a message came before it. The run
// ends with the answer, over plaintext and TLS, whether the server then keeps the connection or
// closes it: the message is an item of its own (printed, or an error line), then the status
// ends the stream.
TEST(FaultsGrpcE2e, AnObservationAnsweredDataFirstEndsWithItsAnswer) {
  QelSandbox sandbox;
  sandbox.write("key.der", fixed_key_pkcs8());
  const TestCertificates certificates = make_test_certificates();
  sandbox.write("ca.pem", certificates.ca_pem);
  const TlsIdentity identity{certificates.server_cert_pem, certificates.server_key_pem};
  struct Case {
    std::string name;
    std::string message;
    std::string status;  // grpc-status, with grpc-message "gone"
    int exit;
    std::string out;
    std::vector<std::string> err;
  };
  const Case cases[] = {
      {"0 bytes, then OK", "", "0", 0, "[]\n", {}},
      {"0 bytes, then UNAVAILABLE", "", "14", 1, "[]\n", {"error: gone"}},
      {"10 bytes that do not decode", std::string(10, '\xff'), "0", 1, "",
       {"error: failed to decode Protobuf message: invalid varint"}},
      // More than the flow-control windows hold before the client reads.
      {"4,194,305 bytes, over the bound", std::string(4'194'305, 'x'), "0", 1, "",
       {"error: Received message larger than max (4194305 vs. 4194304)"}},
  };
  for (const bool tls : {false, true}) {
    for (const bool closed : {false, true}) {
      for (const Case& c : cases) {
        SCOPED_TRACE(c.name + (tls ? ", TLS" : ", plaintext") + (closed ? ", closed" : ", kept"));
        H2Answer answer = H2Answer::grpc_message(c.message, true);
        answer.trailers = {{"grpc-status", c.status}, {"grpc-message", "gone"}};
        answer.is_last_on_connection = closed;
        H2TestServer server(answer_always(answer),
                            {.tls = tls ? std::optional(identity) : std::nullopt});
        ASSERT_TRUE(server.is_listening());
        std::vector<std::string> args = {"-s", server.authority(), "-k", "key.der"};
        if (tls) {
          args.insert(args.end(), {"--ca-cert", "ca.pem"});
        } else {
          args.push_back("--no-tls");
        }
        args.insert(args.end(), {"observe", "accounts"});
        const ChildResult result = sandbox.run(args);
        EXPECT_FALSE(result.timed_out);
        EXPECT_EQ(result.status, c.exit);
        EXPECT_EQ(result.out, c.out);
        EXPECT_EQ(result.err_lines(), c.err);
        EXPECT_EQ(server.requests(), 1);
      }
    }
  }
}

// Files that commands write, on a disk that is full: the write fails, and neither the file
// nor a part of it is left behind; a file that was there stays as it was.
TEST_P(FaultsE2e, ADiskFullWhileWritingAFile) {
  const std::string root = encode_hex(client.create_account("", true));
  sandbox.write("empty.bin", "");
  sandbox.write("kept.bin", "kept");
  const std::vector<std::string> before = files_in(sandbox.work());
  sandbox.set_file_size_limit(16);
  const std::string full = "error: File too large (os error 27)";
  const QelCase cases[] = {
      {"an endorsed contract", {"-k", "key.der", "endorse", "contract", "--path", "empty.bin",
                                "-o", "out.bin"}, 1, "", {full}},
      {"over an existing file", {"-k", "key.der", "endorse", "contract", "--path", "empty.bin",
                                 "-o", "kept.bin"}, 1, "", {full}},
      // Where no byte can be kept, the line says that the token was issued and lost.
      {"an offline token the ledger made", at_ledger({"create", "ot", "-a", root, "-v", "1"}), 1,
       "txn-id: 2\n",
       {full + "; the offline token of transaction 2 could not be kept: File too large (os error "
               "27)"}},
  };
  expect_runs(sandbox, cases);
  EXPECT_EQ(files_in(sandbox.work()), before);
  EXPECT_EQ(read_file(sandbox.work() / "kept.bin"), "kept");
}

// Standard output redirected to a file on a full disk: the write that meets the limit fails
// with its error and status 1, never the signal that would end the run, and nothing is left
// beside the file. The file holds what fitted.
TEST_P(FaultsE2e, OutputRedirectedToAFullDisk) {
  const std::string root = encode_hex(client.create_account("", true));
  sandbox.write("ids.csv", "id\n" + root + "\n");
  sandbox.write("b.yaml", "- cmd: {banks: {format: Json}}\n- cmd: {banks: {format: Yaml}}\n");
  sandbox.set_file_size_limit(16);
  const std::vector<std::string> before = files_in(sandbox.work());
  const std::string full = "error: File too large (os error 27)";
  struct Case {
    std::string name;
    std::vector<std::string> args;
    std::vector<std::string> err;
  };
  const Case cases[] = {
      {"many ids", {"create", "uuid", "-m", "100"}, {full}},
      {"balances", at_ledger({"find", "balances"}), {full}},
      {"a batch", {"run", "b.yaml", "batch", "--dry-run"}, {full}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ChildSpec spec = sandbox.spec(c.args);
    spec.stdin_file = sandbox.work() / "ids.csv";
    spec.stdout_file = sandbox.work() / "f";
    const ChildResult result = run_child(spec);
    EXPECT_EQ(result.err_lines(), c.err);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(std::filesystem::file_size(sandbox.work() / "f"), 16u);
    std::vector<std::string> after = files_in(sandbox.work());
    std::erase(after, "f");
    EXPECT_EQ(after, before);
  }
}

// After a change, every failure that is not known to be the ledger's verdict on the request, nor
// known to mean that the request never left, says that the ledger may have applied it.

// A change cut by an aged connection: the ledger applies it and holds its answer until the run
// has ended, so the server cuts the connection under the call when the grace ends. That holds
// for whichever connection carries the call: one made before it that aged first is given up,
// and the call goes out on a fresh one. Only a call that starts as its connection's GOAWAY
// crosses it fails before the ledger has it: the age is far longer than a call takes to start.
// The change went out once, the ledger had it, and its line says that the ledger may have
// applied it; a read's line says what broke.
TEST(FaultsGrpcE2e, AChangeCutByAnAgedConnectionMayHaveApplied) {
  TestLedgerOptions options = ledger_options_with_http();
  options.connection_age =
      GrpcConnectionAge{std::chrono::milliseconds(2000), std::chrono::milliseconds(100)};
  LedgerSandbox s(std::move(options));
  s.sandbox.write("two.yaml",
                  "- create: {accountMetadata: {id: 00000000-0000-4000-8000-000000000001, "
                  "name: a}}\n"
                  "- create: {accountMetadata: {id: 00000000-0000-4000-8000-000000000002, "
                  "name: b}}\n");
  const std::string write(protos::k_tx_create_transaction.path);
  const std::string read(protos::k_query_get_chain_info.path);
  const std::string cut = "error: connection to server was interrupted";
  const std::string applied = cut + "; the ledger may have applied it";
  struct Case {
    std::string name;
    std::string method;
    std::vector<std::string> args;
    std::string line;
    int operations;  // in the one request; -1 for a read
  };
  const Case cases[] = {
      {"a change", write, {"create", "role", "-r", "rule -c roles -p Read"}, applied, 1},
      {"a migration chunk", write, {"run", "two.yaml", "migration"}, applied, 2},
      {"a read", read, {"get", "block-height"}, cut, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::size_t calls_before = s.ledger.calls().size();
    auto gate = std::make_shared<CallGate>(0);
    s.ledger.faults().add(c.method, held_at(gate));
    const ChildResult result = s.sandbox.run(s.grpc(c.args));
    // The run has ended: the held answer goes nowhere.
    gate->open();
    EXPECT_TRUE(gate->wait_for_arrivals(1)) << "the call never reached the ledger";
    EXPECT_FALSE(gate->timed_out());
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err_lines(), std::vector<std::string>{c.line});
    const auto calls = s.ledger.calls();
    ASSERT_EQ(calls.size(), calls_before + 1);
    EXPECT_EQ(calls.back().method, c.method);
    if (c.operations >= 0) {
      EXPECT_EQ(operations_in_message(calls.back().request), c.operations);
    }
  }
}

// A server that ages its connections under calls that outlive several ages, with a grace longer
// than any call: each answer waits three ages, so the connection is given up while its call is
// under way and the next call opens another. Creates, reads, a migration that the ledger halves
// and an observation each succeed, every request sent once, and a run of several calls used
// several connections. (Between calls the ages would cross new calls, which then fail with one
// line, as after an idle connection's GOAWAY: here each connection opens with its call, and the
// age is far longer than a call takes to reach a connection that has just opened, which a
// shorter one crossed under a sanitizer on a loaded machine.)
TEST(FaultsGrpcE2e, ConnectionsAgedDuringTheRunFailNothing) {
  const std::chrono::milliseconds age(1000);
  TestLedgerOptions options = ledger_options_with_http();
  options.connection_age = GrpcConnectionAge{age, std::chrono::seconds(30)};
  LedgerSandbox s(std::move(options));
  std::string creates;
  for (int i = 10; i < 18; ++i) {
    creates += "- create: {accountMetadata: {id: 00000000-0000-4000-8000-0000000000" +
               std::to_string(i) + ", name: a}}\n";
  }
  s.sandbox.write("eight.yaml", creates);
  s.sandbox.write("reads.yaml", "- cmd: {banks: {format: Json}}\n- cmd: {banks: {format: Json}}\n"
                                "- cmd: {banks: {format: Json}}\n");
  s.ledger.faults().set_document_operation_limit(3);
  struct Case {
    std::string name;
    std::vector<std::string> args;
    std::size_t requests;
  };
  const Case cases[] = {
      {"a create", {"create", "role", "-r", "rule -c roles -p Read"}, 1},
      {"a read", {"get", "block-height"}, 1},
      {"a batch of reads", {"run", "reads.yaml", "batch"}, 3},
      // 8 refused, 4 and 4 refused, then 2, 2, 2 and 2.
      {"a migration halved", {"run", "eight.yaml", "migration"}, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::size_t calls_before = s.ledger.calls().size();
    s.ledger.faults().add("", delay_by(3 * age), static_cast<int>(c.requests));
    const ChildResult result = s.sandbox.run(s.grpc(c.args));
    s.ledger.faults().clear();
    EXPECT_EQ(result.status, 0) << result.err;
    const std::vector<GrpcCall> calls = s.ledger.calls();
    ASSERT_EQ(calls.size(), calls_before + c.requests);
    std::set<std::string> connections;
    for (std::size_t i = calls_before; i < calls.size(); ++i) connections.insert(calls[i].peer);
    if (c.requests > 1) {
      EXPECT_GE(connections.size(), 2u) << "no connection aged in the run";
    }
  }

  // An observation open for several ages: the counters at once, then after each of three
  // transactions made an age and a half apart.
  auto run = std::async(std::launch::async,
                        [&] { return s.sandbox.run(s.grpc({"observe", "metrics", "-f", "CSV"})); });
  bool is_open = false;
  for (int i = 0; i < 6000 && !is_open; ++i) {
    is_open = s.ledger.open_observations() == 1;
    if (!is_open) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_TRUE(is_open) << "the observation never opened";
  for (int i = 0; i < 3; ++i) {
    std::this_thread::sleep_for(age * 3 / 2);
    EXPECT_FALSE(s.client.create_account("", true).empty());
  }
  s.ledger.end_observations();
  const ChildResult observed = run.get();
  EXPECT_EQ(observed.status, 0) << observed.err;
  std::size_t items = 0;
  for (std::size_t at = 0; (at = observed.out.find("transfer_volume,", at)) != std::string::npos;
       ++at) {
    ++items;
  }
  EXPECT_EQ(items, 4u) << observed.out;
}

// An answer whose grpc-status is not a number: gRPC makes it UNKNOWN with the server's text,
// which says nothing of what became of the request. After a change (the ledger's, the
// directory's) the line says that it may have applied it; a read keeps the plain line.
TEST(FaultsGrpcE2e, AGrpcStatusThatIsNoNumberLeavesAChangeInDoubt) {
  QelSandbox sandbox;
  sandbox.write("key.der", fixed_key_pkcs8());
  std::filesystem::create_directories(sandbox.home() / ".config" / "qel");
  std::ofstream(sandbox.home() / ".config" / "qel" / "access.token") << "tok\n";
  const std::vector<std::string> role = {"create", "role", "-r", "rule -c roles -p Read"};
  const std::vector<std::string> alias = {"create", "directory-entry", "alias", "-a", "h", "-d",
                                          "H", "-t", "handle", "-i", std::string(32, '1'), "-o",
                                          "op"};
  const std::string directory =
      "error: status: Unknown, message: \"x\", details: [], metadata: MetadataMap { headers: {} "
      "}; the directory may have applied it";
  struct Action {
    std::string name;
    std::vector<std::string> args;
    std::string line;
  };
  const Action actions[] = {
      {"a change", role, "error: x; the ledger may have applied it"},
      {"a directory create", alias, directory},
      {"a read", {"get", "block-height"}, "error: x"},
  };
  for (const std::string status : {"abc", "99", "-1", "", "12345678901234567890"}) {
    for (const Action& action : actions) {
      SCOPED_TRACE(action.name + ", grpc-status \"" + status + "\"");
      H2TestServer server(answer_always(H2Answer::headers_only(
          200, {{"content-type", "application/grpc"}, {"grpc-status", status},
                {"grpc-message", "x"}})));
      ASSERT_TRUE(server.is_listening());
      const ChildResult result = run_in_plaintext(sandbox, server, action.args);
      EXPECT_EQ(result.status, 1);
      EXPECT_EQ(result.out, "");
      EXPECT_EQ(result.err_lines(), std::vector<std::string>{action.line});
      EXPECT_EQ(server.requests(), 1);
    }
  }
}

// A status 8 that comes after the answer's headers or a message, whatever the order of their
// frames, is no refusal of the request's size, which comes in place of the answer: the
// migration is not halved, its one request went out once, and the line says that the ledger may
// have applied it. In place of the answer, the same status halves.
TEST(FaultsGrpcE2e, OnlyAStatus8InPlaceOfTheAnswerHalvesAMigration) {
  QelSandbox sandbox;
  sandbox.write("key.der", fixed_key_pkcs8());
  std::string creates;
  for (int i = 10; i < 18; ++i) {
    creates += "- create: {accountMetadata: {id: 00000000-0000-4000-8000-0000000000" +
               std::to_string(i) + ", name: a}}\n";
  }
  sandbox.write("eight.yaml", creates);
  const H2Header grpc_type{"content-type", "application/grpc"};
  const std::vector<H2Header> too_large = {{"grpc-status", "8"}, {"grpc-message", "too large"}};
  // An empty message behind gRPC's 5 bytes of framing.
  H2Answer after_message = H2Answer::with_head(200, {grpc_type}, std::string(5, '\0'));
  after_message.trailers = too_large;
  H2Answer after_headers = H2Answer::with_head(200, {grpc_type}, "");
  after_headers.trailers = too_large;
  // The message's DATA before the one HEADERS frame with the head and the status, which gRPC
  // takes for trailers-only.
  H2Answer data_first = H2Answer::grpc_message("", true);
  data_first.trailers = too_large;
  std::vector<H2Header> refusal = {grpc_type};
  refusal.insert(refusal.end(), too_large.begin(), too_large.end());
  const H2Answer accepted = H2Answer::grpc_message("", false);
  const H2Answer in_place = H2Answer::headers_only(200, refusal);
  struct Case {
    std::string name;
    H2Script script;
    int status;
    std::vector<std::string> err;
    std::vector<int> operations;  // in each request, in order
  };
  const Case cases[] = {
      {"after a message", answer_always(after_message), 1,
       {"error: too large; the ledger may have applied it"}, {8}},
      {"after answer headers", answer_always(after_headers), 1,
       {"error: too large; the ledger may have applied it"}, {8}},
      {"after a message sent before the answer headers", answer_always(data_first), 1,
       {"error: too large; the ledger may have applied it"}, {8}},
      {"in place of the answer, then accepted",
       [&](int, int request) { return request == 0 ? in_place : accepted; }, 0, {}, {8, 4, 4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    H2TestServer server(c.script);
    ASSERT_TRUE(server.is_listening());
    const ChildResult result =
        run_in_plaintext(sandbox, server, {"run", "eight.yaml", "migration"});
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err_lines(), c.err);
    std::vector<int> operations;
    for (const std::string& request : server.request_bodies()) {
      operations.push_back(operations_in(request));
    }
    EXPECT_EQ(operations, c.operations);
  }
}

// The ledger's own verdicts, and a server nobody listens on, after a change: their lines as
// they are, without "may have applied" (the ledger's refusals with their codes; the migration's
// trailers-only status 8, which halves, in MigrationE2e).
TEST(FaultsGrpcE2e, AVerdictOrARequestThatNeverLeftIsCertain) {
  LedgerSandbox s;
  const std::string write(protos::k_tx_create_transaction.path);
  const std::vector<std::string> role = {"create", "role", "-r", "rule -c roles -p Read"};
  struct Case {
    std::string name;
    grpc::StatusCode code;
    std::string message;
  };
  const Case cases[] = {
      {"PERMISSION_DENIED", grpc::StatusCode::PERMISSION_DENIED, "not yours"},
      {"ALREADY_EXISTS", grpc::StatusCode::ALREADY_EXISTS, "there already"},
      {"INVALID_ARGUMENT", grpc::StatusCode::INVALID_ARGUMENT, "bad rule"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::size_t calls_before = s.ledger.calls().size();
    s.ledger.faults().add(write, refuse_trailers_only(c.code, c.message));
    const ChildResult result = s.sandbox.run(s.grpc(role));
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err_lines(), std::vector<std::string>{"error: " + c.message});
    EXPECT_EQ(s.ledger.calls().size(), calls_before + 1);
  }
  const ChildResult nobody = s.sandbox.run(
      {"-s", "127.0.0.1:1", "--no-tls", "-k", "key.der", "create", "role", "-r",
       "rule -c roles -p Read"});
  EXPECT_EQ(nobody.status, 1);
  EXPECT_EQ(nobody.out, "");
  EXPECT_EQ(nobody.err_lines(),
            std::vector<std::string>{"error: failed to connect to all addresses; last error: "
                                     "UNKNOWN: ipv4:127.0.0.1:1: Failed to connect to remote "
                                     "host: Connection refused"});
  // A ledger whose certificate the client does not trust: the handshake fails before the
  // request.
  const TestCertificates certificates = make_test_certificates();
  TestLedgerOptions options;
  options.tls = GrpcServerTls{certificates.server_cert_pem, certificates.server_key_pem,
                              certificates.ca_pem};
  TestLedger untrusted(std::move(options));
  ASSERT_TRUE(untrusted.is_listening());
  const ChildResult handshake = s.sandbox.run(
      {"-s", untrusted.address(), "-k", "key.der", "create", "role", "-r",
       "rule -c roles -p Read"});
  EXPECT_EQ(handshake.status, 1);
  EXPECT_EQ(handshake.out, "");
  ASSERT_EQ(handshake.err_lines().size(), 1u);
  EXPECT_TRUE(std::regex_match(handshake.err_lines()[0],
                               std::regex("error: failed to connect to all addresses; last "
                                          "error: UNKNOWN: ipv4:127\\.0\\.0\\.1:\\d+: Ssl "
                                          "handshake failed: [^;]*")))
      << handshake.err;
  EXPECT_TRUE(untrusted.calls().empty());
}

// A small compressed answer, in gzip or deflate, that holds a whole record: the channel never
// expands a message (see make_lazy_channel), so its bytes reach the decoder as they came and do
// not decode. Were messages expanded, the read would print the block height.
TEST(FaultsGrpcE2e, ASmallCompressedMessageReachesTheDecoderUnexpanded) {
  QelSandbox sandbox;
  sandbox.write("key.der", fixed_key_pkcs8());
  const std::string height_7("\x08\x07", 2);  // ChainInfo{block_height: 7}
  struct Case {
    std::string encoding;
    std::string line;
  };
  const Case cases[] = {
      {"gzip", "error: failed to decode Protobuf message: invalid wire type value: 7"},
      {"deflate", "error: failed to decode Protobuf message: invalid wire type value: 7"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.encoding);
    H2Answer answer = H2Answer::with_head(
        200, {{"content-type", "application/grpc"}, {"grpc-encoding", c.encoding}},
        compressed_grpc_message(height_7, c.encoding));
    answer.trailers = {{"grpc-status", "0"}};
    H2TestServer server(answer_always(answer));
    ASSERT_TRUE(server.is_listening());
    const ChildResult result = run_in_plaintext(sandbox, server, {"get", "block-height"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err_lines(), std::vector<std::string>{c.line});
    EXPECT_EQ(server.requests(), 1);
  }
}

QEL_OVER_BOTH_TRANSPORTS(FaultsE2e);

}  // namespace
}  // namespace qel::test_support
