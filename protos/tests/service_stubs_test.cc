#include "protos/src/service_stubs.h"

#include <mutex>

#include <grpcpp/create_channel.h>
#include <grpcpp/security/credentials.h>
#include <grpcpp/support/channel_arguments.h>
#include <gtest/gtest.h>

#include "tests/support/grpc_test_server.h"
#include "tests/support/h2_test_server.h"
#include "tests/support/refusing_port.h"
#include "tests/support/test_certificates.h"

namespace qel::protos {
namespace {

using qel::test_support::GrpcCall;
using qel::test_support::GrpcReply;
using qel::test_support::GrpcTestServer;

// Records what the server saw and answers with a scripted reply.
struct Script {
  GrpcReply reply;
  std::mutex mutex;
  std::vector<GrpcCall> calls;

  qel::test_support::GrpcHandler handler() {
    return [this](const GrpcCall& call) {
      std::lock_guard lock(mutex);
      calls.push_back(call);
      return reply;
    };
  }
  // The calls so far, read under the lock the server's thread writes them with.
  std::vector<GrpcCall> seen() {
    std::lock_guard lock(mutex);
    return calls;
  }
};

std::string encoded_chain_info(std::uint64_t height) {
  sdk::ChainInfo info;
  info.set_block_height(height);
  return encode(info);
}

TEST(ServiceStubs, UnsignedQuerySendsEmptyMessageOnItsPath) {
  Script script;
  script.reply.messages = {encoded_chain_info(42)};
  GrpcTestServer server(script.handler());
  QelQueryServiceClient client(server.channel());
  auto info = client.get_chain_info(google::protobuf::Empty());
  ASSERT_TRUE(info) << info.error().error_message();
  EXPECT_EQ(info->block_height(), 42u);
  const auto calls = script.seen();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].method, "/qel.sdk.QelQueryService/GetChainInfo");
  EXPECT_EQ(calls[0].request, "");
}

TEST(ServiceStubs, SamePayloadOnTwoPathsAndInterceptorMetadata) {
  Script script;
  script.reply.messages = {""};  // zero bytes: every field at its default, not a missing message
  GrpcTestServer server(script.handler());
  std::vector<std::string> seen;
  QelQueryServiceClient client(server.channel(), [&seen](grpc::ClientContext& context,
                                                         const CallInfo& info) {
    seen.push_back(std::string(info.service) + "/" + std::string(info.rpc));
    return add_metadata(context, "authorization", "Bearer t");
  });
  sdk::transaction::GetTransferRequest request;
  request.set_tx_id(7);
  sdk::RequestEnvelope envelope;
  envelope.set_payload(encode(request));
  auto transfer = client.get_transfer(envelope);
  ASSERT_TRUE(transfer);
  EXPECT_EQ(encode(*transfer), "");
  ASSERT_TRUE(client.get_action(envelope));
  const auto calls = script.seen();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].method, "/qel.sdk.QelQueryService/GetTransfer");
  EXPECT_EQ(calls[1].method, "/qel.sdk.QelQueryService/GetAction");
  EXPECT_EQ(calls[0].request, calls[1].request);
  EXPECT_EQ(calls[0].metadata.find("authorization")->second, "Bearer t");
  EXPECT_EQ(seen, (std::vector<std::string>{"qel.sdk.QelQueryService/GetTransfer",
                                            "qel.sdk.QelQueryService/GetAction"}));
}

// How a unary call fails, the request having reached the server whole: the server's status as
// it sent it, and the statuses the client makes of an answer it cannot take. The stub refuses
// an answer OK without a message or with bytes that do not decode; gRPC refuses metadata over
// its limit of 8 KiB, in the answer headers or in the trailers alike (and the server's own
// status with them), in words of its own that sdk/src/grpc/status_error.cc knows.
TEST(ServiceStubs, UnaryFailures) {
  struct Case {
    const char* name;
    GrpcReply reply;
    grpc::StatusCode code;
    std::string message;
    bool trailers_only;
    bool refused;  // by the stub
  };
  const std::string metadata = "received initial metadata size exceeds limit";
  // `reply` with 20,000 bytes of metadata in its headers or in its trailers.
  const auto over_limit = [](GrpcReply reply, bool in_headers) {
    (in_headers ? reply.initial_metadata : reply.trailing_metadata)
        .emplace("x-filler", std::string(20'000, 'x'));
    return reply;
  };
  const GrpcReply answered{{""}, grpc::Status::OK, {}, false};
  const Case cases[] = {
      {"server status passes through",
       {{}, grpc::Status(grpc::StatusCode::PERMISSION_DENIED, "no"), {}, true},
       grpc::StatusCode::PERMISSION_DENIED, "no", true, false},
      {"OK without a message", {}, grpc::StatusCode::INTERNAL, "Missing response message.", false,
       true},
      {"answer that does not decode",
       {{std::string("\x0A\x01", 2)}, grpc::Status::OK, {}, false},
       grpc::StatusCode::INTERNAL,
       "failed to decode Protobuf message: TransactionResponse.tx_id: invalid wire type: "
       "LengthDelimited (expected Varint)",
       false, true},
      {"answer headers over the metadata limit", over_limit(answered, true),
       grpc::StatusCode::RESOURCE_EXHAUSTED, metadata, true, false},
      {"trailers over the metadata limit", over_limit(answered, false),
       grpc::StatusCode::RESOURCE_EXHAUSTED, metadata, false, false},
      {"a refusal over the metadata limit",
       over_limit({{}, grpc::Status(grpc::StatusCode::INVALID_ARGUMENT, "no"), {}, true}, false),
       grpc::StatusCode::RESOURCE_EXHAUSTED, metadata, true, false},
      {"a status whose message is over the metadata limit",
       {{}, grpc::Status(grpc::StatusCode::RESOURCE_EXHAUSTED, std::string(20'000, 'm')), {},
        false},
       grpc::StatusCode::RESOURCE_EXHAUSTED, metadata, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Script script;
    script.reply = c.reply;
    GrpcTestServer server(script.handler());
    QelTxServiceClient client(server.channel());
    auto answer = client.create_transaction(sdk::RequestEnvelope());
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error().error_code(), c.code);
    EXPECT_EQ(answer.error().error_message(), c.message);
    EXPECT_EQ(answer.error().is_trailers_only, c.trailers_only);
    EXPECT_EQ(answer.error().is_answer_refused, c.refused);
    EXPECT_EQ(script.seen().size(), 1u);
  }
}

// Metadata up to gRPC's limit comes through, in the answer headers and in the trailers.
TEST(ServiceStubs, MetadataUnderTheLimitIsTaken) {
  Script script;
  script.reply.messages = {encoded_chain_info(7)};
  script.reply.initial_metadata = {{"x-filler", std::string(7'000, 'x')}};
  script.reply.trailing_metadata = {{"x-filler", std::string(7'000, 'x')}};
  GrpcTestServer server(script.handler());
  QelQueryServiceClient client(server.channel());
  auto info = client.get_chain_info(google::protobuf::Empty());
  ASSERT_TRUE(info) << info.error().error_message();
  EXPECT_EQ(info->block_height(), 7u);
}

TEST(ServiceStubs, ServerStreams) {
  sdk::TransactionMetrics metrics;
  const std::string item = encode(metrics);
  struct Case {
    const char* name;
    GrpcReply reply;
    int items;
    std::optional<grpc::StatusCode> end;
  };
  const Case cases[] = {
      {"ends at once", {}, 0, std::nullopt},
      {"items then OK", {{item, item}, grpc::Status::OK, {}, false}, 2, std::nullopt},
      {"items then an error", {{item}, grpc::Status(grpc::StatusCode::ABORTED, "x"), {}, false}, 1,
       grpc::StatusCode::ABORTED},
      {"refused at start", {{}, grpc::Status(grpc::StatusCode::UNAUTHENTICATED, "x"), {}, true}, 0,
       grpc::StatusCode::UNAUTHENTICATED},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Script script;
    script.reply = c.reply;
    GrpcTestServer server(script.handler());
    QelQueryServiceClient client(server.channel());
    auto stream = client.observe_metrics(sdk::RequestEnvelope());
    ASSERT_TRUE(stream);
    int items = 0;
    std::optional<grpc::StatusCode> end;
    for (int guard = 0; guard < 10; ++guard) {
      auto next = stream->next();
      if (!next) break;
      if (!*next) {
        end = next->error().error_code();
        continue;
      }
      ++items;
    }
    EXPECT_EQ(items, c.items);
    EXPECT_EQ(end, c.end);
    EXPECT_EQ(script.seen().at(0).method, "/qel.sdk.QelQueryService/ObserveMetrics");
  }
}

// gRPC ends the process on a metadata entry it refuses, so what add_metadata lets through must
// be what gRPC sends, and the rest must never reach it.
TEST(ServiceStubs, MetadataThatGrpcTakesIsSentTheRestRefusesTheCall) {
  std::string printable;
  for (char c = 0x20; c < 0x7F; ++c) printable += c;
  struct Case {
    std::string key, value;
    bool is_sent;
    std::string refusal;
  };
  const Case cases[] = {
      {"authorization", "Bearer " + printable, true, ""},
      {"x-trace.id_2", "", true, ""},
      {"trace-bin", std::string("\0\t\n\x7f\xff", 5), true, ""},
      {"authorization", "Bearer to\tkB", false, "failed to parse metadata value"},
      {"authorization", "Bearer t\xC3\xB6k\xE2\x82\xAC", false, "failed to parse metadata value"},
      {"authorization", "Bearer tok\n", false, "failed to parse metadata value"},
      {"authorization", "Bearer \x7F", false, "failed to parse metadata value"},
      {"authorization", std::string("Bearer \0", 8), false, "failed to parse metadata value"},
      {"Authorization", "Bearer t", false, "failed to parse metadata key"},
      {"", "v", false, "failed to parse metadata key"},
      {"a b", "v", false, "failed to parse metadata key"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key + ": " + c.value);
    Script script;
    script.reply.messages = {encoded_chain_info(1)};
    GrpcTestServer server(script.handler());
    QelQueryServiceClient client(server.channel(), [&c](grpc::ClientContext& context,
                                                        const CallInfo&) {
      return add_metadata(context, c.key, c.value);
    });
    auto info = client.get_chain_info(google::protobuf::Empty());
    auto stream = client.observe_metrics(sdk::RequestEnvelope());
    if (c.is_sent) {
      ASSERT_TRUE(info) << info.error().error_message();
      ASSERT_TRUE(stream) << stream.error().error_message();
      const auto calls = script.seen();
      ASSERT_FALSE(calls.empty());
      ASSERT_EQ(calls[0].metadata.count(c.key), 1u);
      EXPECT_EQ(calls[0].metadata.find(c.key)->second, c.value);
      continue;
    }
    // Refused before anything goes out: the server sees neither call.
    ASSERT_FALSE(info);
    EXPECT_EQ(info.error().error_code(), grpc::StatusCode::INTERNAL);
    EXPECT_EQ(info.error().error_message(), c.refusal);
    ASSERT_FALSE(stream);
    EXPECT_EQ(stream.error().error_message(), c.refusal);
    EXPECT_TRUE(script.seen().empty());
  }
}

// What gRPC makes of a stream that the server resets once the whole request has arrived: the
// reset's words whatever its code, a status code that follows from it, and trailers-only, as
// for a server's refusal (sdk/src/grpc/status_error.cc relies on each). The request goes out once.
TEST(ServiceStubs, AStreamResetIsAStatusOfGrpcsOwn) {
  struct Case {
    std::uint32_t reset;
    grpc::StatusCode code;
  };
  const Case cases[] = {
      {0, grpc::StatusCode::INTERNAL},
      {qel::test_support::k_h2_internal_error, grpc::StatusCode::INTERNAL},
      {qel::test_support::k_h2_refused_stream, grpc::StatusCode::UNAVAILABLE},
      {qel::test_support::k_h2_cancel, grpc::StatusCode::CANCELLED},
      {qel::test_support::k_h2_enhance_your_calm, grpc::StatusCode::RESOURCE_EXHAUSTED},
      {qel::test_support::k_h2_inadequate_security, grpc::StatusCode::PERMISSION_DENIED},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reset);
    qel::test_support::H2TestServer server(
        qel::test_support::answer_always(qel::test_support::H2Answer::reset(c.reset)));
    ASSERT_TRUE(server.is_listening());
    QelTxServiceClient client(
        grpc::CreateChannel(server.authority(), grpc::InsecureChannelCredentials()));
    sdk::RequestEnvelope envelope;
    envelope.set_payload("p");
    auto answer = client.create_transaction(envelope);
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error().error_code(), c.code);
    EXPECT_EQ(answer.error().error_message(),
              "Received RST_STREAM with error code " + std::to_string(c.reset));
    EXPECT_TRUE(answer.error().is_trailers_only);
    const auto requests = server.request_bodies();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].substr(5), encode(envelope));
  }
}

// What gRPC makes of an answer that no gRPC server sends, the whole request having arrived: an
// HTTP status other than 200 (a proxy's, a web server's), a message that does not expand, and
// no answer at all from a peer that stops answering pings. Each is a status of gRPC's own, in
// words that sdk/src/grpc/status_error.cc knows; the request goes out once.
TEST(ServiceStubs, AnAnswerNoGrpcServerSendsIsAStatusOfGrpcsOwn) {
  struct Case {
    const char* name;
    qel::test_support::H2Answer answer;
    grpc::StatusCode code;
    std::string message;
  };
  const qel::test_support::H2Header grpc_type{"content-type", "application/grpc"};
  const Case cases[] = {
      {"a proxy's 503", qel::test_support::H2Answer::with_head(503, {}, ""),
       grpc::StatusCode::UNAVAILABLE, "Received http2 header with status: 503"},
      {"a web server's 404",
       qel::test_support::H2Answer::with_head(404, {{"server", "web"}}, "<p>no</p>"),
       grpc::StatusCode::UNIMPLEMENTED, "Received http2 header with status: 404"},
      {"a message that does not expand",
       qel::test_support::H2Answer::with_head(200, {grpc_type, {"grpc-encoding", "gzip"}},
                                         std::string("\x01\0\0\0\x07notgzip", 12)),
       grpc::StatusCode::UNKNOWN,
       "Unexpected error decompressing data for algorithm with enum value 2"},
      {"a peer gone quiet", qel::test_support::H2Answer::silent(), grpc::StatusCode::UNAVAILABLE,
       "keepalive watchdog timeout"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    qel::test_support::H2TestServer server(qel::test_support::answer_always(c.answer));
    ASSERT_TRUE(server.is_listening());
    // Pings every second, each answered within a second, so that a quiet peer shows soon.
    grpc::ChannelArguments arguments;
    arguments.SetInt(GRPC_ARG_KEEPALIVE_TIME_MS, 1000);
    arguments.SetInt(GRPC_ARG_KEEPALIVE_TIMEOUT_MS, 1000);
    QelTxServiceClient client(grpc::CreateCustomChannel(
        server.authority(), grpc::InsecureChannelCredentials(), arguments));
    sdk::RequestEnvelope envelope;
    envelope.set_payload("p");
    auto answer = client.create_transaction(envelope);
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error().error_code(), c.code);
    EXPECT_EQ(answer.error().error_message(), c.message);
    EXPECT_FALSE(answer.error().is_answer_refused);
    const auto requests = server.request_bodies();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].substr(5), encode(envelope));
  }
}

// gRPC's words for a message over the receive bound of 4 MiB name the size of the message
// refused, without gRPC's 5 bytes of framing: a server that refuses the request names the
// request's encoding, the size the stub keeps, in place of the answer headers; the client that
// refuses an answer names the answer's, after the answer headers or, when its DATA came before
// them, as trailers-only too. Only the size tells these apart (sdk/src/grpc/status_error.cc).
TEST(ServiceStubs, AMessageOverTheBoundIsNamedByItsSize) {
  const std::string over = "Received message larger than max (";
  sdk::RequestEnvelope large;
  large.set_payload(std::string(std::size_t{5} << 20, 'p'));
  Script script;
  GrpcTestServer refusing(script.handler());
  auto refused = QelTxServiceClient(refusing.channel()).create_transaction(large);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().error_code(), grpc::StatusCode::RESOURCE_EXHAUSTED);
  EXPECT_EQ(refused.error().error_message(),
            over + std::to_string(encode(large).size()) + " vs. 4194304)");
  EXPECT_TRUE(refused.error().is_trailers_only);
  EXPECT_EQ(refused.error().request_size, encode(large).size());
  EXPECT_TRUE(script.seen().empty());

  sdk::RequestEnvelope small;
  small.set_payload("p");
  for (const bool is_data_first : {false, true}) {
    SCOPED_TRACE(is_data_first);
    qel::test_support::H2TestServer server(qel::test_support::answer_always(
        qel::test_support::H2Answer::grpc_message(std::string(5'000'000, 'x'), is_data_first)));
    ASSERT_TRUE(server.is_listening());
    QelTxServiceClient client(
        grpc::CreateChannel(server.authority(), grpc::InsecureChannelCredentials()));
    auto answer = client.create_transaction(small);
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error().error_code(), grpc::StatusCode::RESOURCE_EXHAUSTED);
    EXPECT_EQ(answer.error().error_message(), over + "5000000 vs. 4194304)");
    EXPECT_EQ(answer.error().is_trailers_only, is_data_first);
    EXPECT_EQ(answer.error().request_size, encode(small).size());
    EXPECT_EQ(server.request_bodies().size(), 1u);
  }
}

// A call that no transport took ends with a status that gRPC made itself, and the stub says that
// its request never left: gRPC hands a call to a connection only after the connection's
// handshake, and the call then holds the connection's auth context. The three cases where no
// connection could be made: nobody listening, a TLS handshake with a plaintext server, a name
// that does not resolve. gRPC's words for those cases, sent by a server that had the whole
// request (as a proxy whose own second try found no backend sends them), in place of the answer
// or after answer headers, in plaintext or over TLS, came over a connection: the request left.
TEST(ServiceStubs, OnlyACallNoTransportTookIsUnsent) {
  const qel::test_support::RefusingPort refusing;
  ASSERT_NE(refusing.port(), 0);
  Script plaintext_script;
  GrpcTestServer plaintext(plaintext_script.handler());
  ASSERT_TRUE(plaintext.is_listening());
  struct Control {
    const char* name;
    std::shared_ptr<grpc::Channel> channel;
    std::string text;  // the status's first words
  };
  const Control controls[] = {
      {"nobody listening",
       grpc::CreateChannel("127.0.0.1:" + std::to_string(refusing.port()),
                           grpc::InsecureChannelCredentials()),
       "failed to connect to all addresses"},
      {"TLS against a plaintext server",
       grpc::CreateChannel(plaintext.address(), grpc::SslCredentials({})),
       "failed to connect to all addresses"},
      {"a name that does not resolve",
       grpc::CreateChannel("nowhere.invalid:443", grpc::InsecureChannelCredentials()),
       "DNS resolution failed"},
  };
  for (const Control& c : controls) {
    SCOPED_TRACE(c.name);
    auto answer = QelTxServiceClient(c.channel).create_transaction(sdk::RequestEnvelope());
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error().error_code(), grpc::StatusCode::UNAVAILABLE);
    EXPECT_TRUE(answer.error().error_message().starts_with(c.text))
        << answer.error().error_message();
    EXPECT_TRUE(answer.error().is_unsent);
  }
  EXPECT_TRUE(plaintext_script.seen().empty());

  const qel::test_support::TestCertificates certificates =
      qel::test_support::make_test_certificates();
  const std::pair<grpc::StatusCode, std::string> statuses[] = {
      {grpc::StatusCode::UNAVAILABLE,
       "failed to connect to all addresses; last error: UNKNOWN: ipv4:10.0.0.9:50051: "
       "Connection refused"},
      {grpc::StatusCode::UNAVAILABLE, "DNS resolution failed for backend:50051"},
      {grpc::StatusCode::UNAVAILABLE, "empty address list: "},
      {grpc::StatusCode::UNKNOWN, "Service was not ready: failed to connect to all addresses"},
  };
  for (const auto& [code, message] : statuses) {
    for (const bool trailers_only : {true, false}) {
      for (const bool tls : {false, true}) {
        SCOPED_TRACE(message + (trailers_only ? ", in place of the answer" : ", after headers") +
                     (tls ? ", TLS" : ""));
        Script script;
        script.reply = {{}, grpc::Status(code, message), {}, trailers_only};
        std::optional<qel::test_support::GrpcServerTls> identity;
        if (tls) {
          identity = qel::test_support::GrpcServerTls{
              certificates.server_cert_pem, certificates.server_key_pem, certificates.ca_pem};
        }
        GrpcTestServer server(script.handler(), 0, identity);
        ASSERT_TRUE(server.is_listening());
        auto answer = QelTxServiceClient(server.channel()).create_transaction(sdk::RequestEnvelope());
        ASSERT_FALSE(answer);
        EXPECT_EQ(answer.error().error_code(), code);
        EXPECT_EQ(answer.error().error_message(), message);
        EXPECT_EQ(answer.error().is_trailers_only, trailers_only);
        EXPECT_FALSE(answer.error().is_unsent);
        EXPECT_EQ(script.seen().size(), 1u);
      }
    }
  }
}

// A status after an answer message ended an answer, whatever the order of its frames: gRPC
// takes an answer whose DATA came before its one HEADERS frame for trailers-only, but keeps the
// message, so the stub does not take the status for one in place of the answer. A status alone
// is.
TEST(ServiceStubs, AStatusAfterAMessageIsNotInPlaceOfTheAnswer) {
  const std::vector<qel::test_support::H2Header> too_large = {{"grpc-status", "8"},
                                                              {"grpc-message", "too large"}};
  qel::test_support::H2Answer data_first =
      qel::test_support::H2Answer::grpc_message("", /*is_data_first=*/true);
  data_first.trailers = too_large;
  std::vector<qel::test_support::H2Header> alone = {{"content-type", "application/grpc"}};
  alone.insert(alone.end(), too_large.begin(), too_large.end());
  struct Case {
    const char* name;
    qel::test_support::H2Answer answer;
    bool trailers_only;
  };
  const Case cases[] = {
      {"a message, then the status", data_first, false},
      {"the status alone", qel::test_support::H2Answer::headers_only(200, alone), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    qel::test_support::H2TestServer server(qel::test_support::answer_always(c.answer));
    ASSERT_TRUE(server.is_listening());
    QelTxServiceClient client(
        grpc::CreateChannel(server.authority(), grpc::InsecureChannelCredentials()));
    auto answer = client.create_transaction(sdk::RequestEnvelope());
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error().error_code(), grpc::StatusCode::RESOURCE_EXHAUSTED);
    EXPECT_EQ(answer.error().error_message(), "too large");
    EXPECT_EQ(answer.error().is_trailers_only, c.trailers_only);
    EXPECT_FALSE(answer.error().is_unsent);
    EXPECT_EQ(server.request_bodies().size(), 1u);
  }
}

}  // namespace
}  // namespace qel::protos
