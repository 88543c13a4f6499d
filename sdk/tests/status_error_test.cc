// gRPC's own statuses as the rest of the program sees them.

#include <gtest/gtest.h>

#include <optional>

#include "sdk/src/grpc/status_error.h"

namespace qel {
namespace {

TEST(StatusError, ConnectionFailuresAreTaggedAndOtherStatusesPassUnchanged) {
  struct Case {
    const char* name;
    grpc::Status status;
    CauseChain causes;
    std::string operator_message;
    std::string message;  // as the status keeps it
  };
  const std::string interrupted = "connection to server was interrupted";
  const std::string refused =
      "failed to connect to all addresses; last error: UNKNOWN: ipv4:127.0.0.1:1: Failed to "
      "connect to remote host: Connection refused";
  const Case cases[] = {
      {"server stopped during the call", {grpc::StatusCode::UNAVAILABLE, "Socket closed"},
       {{"Socket closed", ConnectionFault::Interrupted}}, interrupted, "Socket closed"},
      {"connection reset", {grpc::StatusCode::UNAVAILABLE, "recvmsg:Connection reset by peer"},
       {{"recvmsg:Connection reset by peer", ConnectionFault::Interrupted}}, interrupted,
       "recvmsg:Connection reset by peer"},
      {"stream reset", {grpc::StatusCode::UNKNOWN, "Stream removed"},
       {{"Stream removed", ConnectionFault::Interrupted}}, interrupted, "Stream removed"},
      {"connection reset, the system's words alone",
       {grpc::StatusCode::UNAVAILABLE, "Connection reset by peer"},
       {{"Connection reset by peer", ConnectionFault::Interrupted}}, interrupted,
       "Connection reset by peer"},
      {"broken pipe", {grpc::StatusCode::UNAVAILABLE, "sendmsg:Broken pipe"},
       {{"sendmsg:Broken pipe", ConnectionFault::Interrupted}}, interrupted,
       "sendmsg:Broken pipe"},
      {"the server's ping policy", {grpc::StatusCode::UNAVAILABLE, "Too many pings"},
       {{"Too many pings", ConnectionFault::Interrupted}}, interrupted, "Too many pings"},
      {"GOAWAY", {grpc::StatusCode::UNAVAILABLE, "GOAWAY received"},
       {{"GOAWAY received", ConnectionFault::Interrupted}}, interrupted, "GOAWAY received"},
      {"a connection given up under the call", {grpc::StatusCode::UNAVAILABLE, "enter idle"},
       {{"enter idle", ConnectionFault::Interrupted}}, interrupted, "enter idle"},
      {"no answer to a keep-alive ping",
       {grpc::StatusCode::UNAVAILABLE, "keepalive watchdog timeout"},
       {{"keepalive watchdog timeout", ConnectionFault::Interrupted}}, interrupted,
       "keepalive watchdog timeout"},
      {"stream reset by the other side",
       {grpc::StatusCode::INTERNAL, "Received RST_STREAM with error code 2"},
       {{"Received RST_STREAM with error code 2", ConnectionFault::Interrupted}}, interrupted,
       "Received RST_STREAM with error code 2"},
      {"server unreachable", {grpc::StatusCode::UNAVAILABLE, refused},
       {{refused, ConnectionFault::Other}}, refused, refused},
      {"server's own status, same words", {grpc::StatusCode::NOT_FOUND, "Socket closed"}, {},
       "Socket closed", "Socket closed"},
      {"server's own status naming a reset",
       {grpc::StatusCode::UNAVAILABLE, "backend: Connection reset by peer"}, {},
       "backend: Connection reset by peer", "backend: Connection reset by peer"},
      {"server's own status naming GOAWAY",
       {grpc::StatusCode::INTERNAL, "upstream: GOAWAY received from db"}, {},
       "upstream: GOAWAY received from db", "upstream: GOAWAY received from db"},
      {"server's own status, ending in a reset's words",
       {grpc::StatusCode::UNKNOWN, "proxy error:Connection reset by peer"}, {},
       "proxy error:Connection reset by peer", "proxy error:Connection reset by peer"},
      {"server's own status", {grpc::StatusCode::UNAVAILABLE, "  busy \n"}, {}, "busy", "busy"},
      {"server's text with control characters",
       {grpc::StatusCode::FAILED_PRECONDITION,
        "\x1b]0;pwned\x07\x1b[2Jmsg\nerror: fake second line\xc2\x9b\x7f"},
       {},
       "\\u{1b}]0;pwned\\u{7}\\u{1b}[2Jmsg\\nerror: fake second line\\u{9b}\\u{7f}",
       "\x1b]0;pwned\x07\x1b[2Jmsg\nerror: fake second line\xc2\x9b\x7f"},
      {"status without a message", {grpc::StatusCode::UNAUTHENTICATED, ""}, {}, "unauthorized", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QelError error = to_status_error(c.status);
    const GrpcStatus* status = error.get_if<GrpcStatus>();
    ASSERT_NE(status, nullptr);
    EXPECT_EQ(status->code, grpc_code(static_cast<int>(c.status.error_code())));
    EXPECT_EQ(status->message, c.message);
    EXPECT_EQ(status->causes, c.causes);
    EXPECT_EQ(error.get_message(), c.operator_message);
  }
}

// The status keeps the server's raw text; each form that shows it escapes it once.
TEST(StatusError, ServerTextIsEscapedOnceWhereShown) {
  const QelError error =
      to_status_error(grpc::Status(grpc::StatusCode::NOT_FOUND, "no\nsuch \x1b[2Jthing\x7f"));
  EXPECT_EQ(error.get_message(), "no\\nsuch \\u{1b}[2Jthing\\u{7f}");
  EXPECT_EQ(error.to_string(), "status: NotFound, message: \"no\\nsuch \\u{1b}[2Jthing\\u{7f}\"");
  EXPECT_EQ(error.debug_string(),
            "Status(Status { code: NotFound, message: \"no\\nsuch \\u{1b}[2Jthing\\u{7f}\", "
            "source: [] })");
}

// A status is the server's own unless the client made it: for RESOURCE_EXHAUSTED, gRPC's words
// for a message over the bound unless they came in place of answer headers and name the size of
// the request the call sent (a server refusing the request), for a call dropped at the memory
// quota, for metadata over the client's limit (before or after answer headers), or for a stream reset
// with ENHANCE_YOUR_CALM (which it reports as trailers-only); for the other codes a reset gives,
// the reset's words too; gRPC's words for an HTTP status other than 200 under the codes it
// gives them; and the stub's refusals of an answer OK
// without a message or with bytes that do not decode, whatever their words. After a change, every
// status but the server's verdict and an unreachable server says that the ledger may have applied
// it.
// The size of a request that a server refuses in the words below, as the stub encoded it.
constexpr std::size_t k_request_size = 5242896;

TEST(StatusError, WhatGrpcMadeItselfIsNotTheServersStatus) {
  struct Case {
    const char* name;
    protos::CallStatus status;
    bool made_by_client;
    std::string read_message;
    std::string change_message;
  };
  const std::string over = "Received message larger than max (5242896 vs. 4194304)";
  const std::string applied = "; the ledger may have applied it";
  const std::string interrupted = "connection to server was interrupted";
  const std::string unreachable =
      "failed to connect to all addresses; last error: UNKNOWN: ipv4:127.0.0.1:1: Failed to "
      "connect to remote host: Connection refused";
  const auto status = [](grpc::StatusCode code, std::string message, bool trailers_only,
                         std::optional<std::size_t> sent = k_request_size) {
    protos::CallStatus out(grpc::Status(code, message), trailers_only);
    out.request_size = sent;
    return out;
  };
  // As gRPC makes it for a call that no transport took.
  const auto never_carried = [](grpc::StatusCode code, std::string message) {
    protos::CallStatus out(grpc::Status(code, std::move(message)), false);
    out.is_unsent = true;
    out.request_size = k_request_size;
    return out;
  };
  const auto exhausted = [&status](std::string message, bool trailers_only,
                                   std::optional<std::size_t> sent = k_request_size) {
    return status(grpc::StatusCode::RESOURCE_EXHAUSTED, std::move(message), trailers_only, sent);
  };
  const auto reset = [&status](grpc::StatusCode code, int http2_code, bool trailers_only) {
    return status(code, "Received RST_STREAM with error code " + std::to_string(http2_code),
                  trailers_only);
  };
  const std::string metadata = "received initial metadata size exceeds limit";
  const auto http = [&status](grpc::StatusCode code, int http_status) {
    return status(code, "Received http2 header with status: " + std::to_string(http_status), true);
  };
  const std::string http_502 = "Received http2 header with status: 502";
  const std::string no_status = "No status received";
  const std::string gzip_disabled = "Compression algorithm 'gzip' is disabled.";
  const std::string missing = "Missing response message.";
  const std::string undecodable = "failed to decode Protobuf message: invalid varint";
  const Case cases[] = {
      {"an answer over the bound", exhausted(over, false, 300), true, over, over + applied},
      {"an answer over the bound, its DATA before its HEADERS", exhausted(over, true, 300), true,
       over, over + applied},
      {"the words naming the request's size plus gRPC's framing",
       exhausted(over, true, k_request_size - 5), true, over, over + applied},
      {"the words naming the request's size, after answer headers", exhausted(over, false), true,
       over, over + applied},
      {"the words where no request size is known", exhausted(over, true, std::nullopt), true, over,
       over + applied},
      {"the memory quota", exhausted("Buffers full", false), true, "Buffers full",
       "Buffers full" + applied},
      {"the memory quota, before answer headers", exhausted("Buffers full", true), true,
       "Buffers full", "Buffers full" + applied},
      {"ENHANCE_YOUR_CALM", reset(grpc::StatusCode::RESOURCE_EXHAUSTED, 11, true), true,
       interrupted, interrupted + applied},
      {"ENHANCE_YOUR_CALM after answer headers",
       reset(grpc::StatusCode::RESOURCE_EXHAUSTED, 11, false), true, interrupted,
       interrupted + applied},
      {"CANCEL", reset(grpc::StatusCode::CANCELLED, 8, true), true, interrupted,
       interrupted + applied},
      {"CANCEL past the deadline", reset(grpc::StatusCode::DEADLINE_EXCEEDED, 8, true), true,
       interrupted, interrupted + applied},
      {"INADEQUATE_SECURITY", reset(grpc::StatusCode::PERMISSION_DENIED, 12, true), true,
       interrupted, interrupted + applied},
      {"REFUSED_STREAM", reset(grpc::StatusCode::UNAVAILABLE, 7, true), true, interrupted,
       interrupted + applied},
      {"INTERNAL_ERROR", reset(grpc::StatusCode::INTERNAL, 2, true), true, interrupted,
       interrupted + applied},
      {"the connection closed", status(grpc::StatusCode::UNAVAILABLE, "Socket closed", false),
       true, interrupted, interrupted + applied},
      {"no server to send to", never_carried(grpc::StatusCode::UNAVAILABLE, unreachable), true,
       unreachable, unreachable},
      {"a server's status in gRPC's words for no server",
       status(grpc::StatusCode::UNAVAILABLE, unreachable, true), true, unreachable,
       unreachable + applied},
      {"metadata over the limit in place of answer headers", exhausted(metadata, true), true,
       metadata, metadata + applied},
      {"metadata over the limit after answer headers", exhausted(metadata, false), true, metadata,
       metadata + applied},
      {"a proxy's 502", http(grpc::StatusCode::UNAVAILABLE, 502), true, http_502,
       http_502 + applied},
      {"a web server's 404", http(grpc::StatusCode::UNIMPLEMENTED, 404), true,
       "Received http2 header with status: 404",
       "Received http2 header with status: 404" + applied},
      {"an answer without grpc-status", status(grpc::StatusCode::UNKNOWN, no_status, true), true,
       no_status, no_status + applied},
      {"a compression the channel does not take",
       status(grpc::StatusCode::UNIMPLEMENTED, gzip_disabled, false), true, gzip_disabled,
       gzip_disabled + applied},
      {"no status's words under another code",
       status(grpc::StatusCode::INTERNAL, no_status, true), false, no_status, no_status + applied},
      {"a disabled compression's words under another code",
       status(grpc::StatusCode::UNKNOWN, gzip_disabled, false), false, gzip_disabled,
       gzip_disabled + applied},
      {"an answer without a message",
       protos::to_call_status(
           grpc::Status(grpc::StatusCode::UNIMPLEMENTED, "No message returned for unary request")),
       true, missing, missing + applied},
      {"an answer that does not decode", protos::CallStatus::refused_answer(undecodable), true,
       undecodable, undecodable + applied},
      {"the server refusing the request for its size", exhausted(over, true), false, over, over},
      {"the ledger's own words", exhausted("too many document operations", true), false,
       "too many document operations", "too many document operations"},
      {"the ledger's own words after answer headers",
       exhausted("too many document operations", false), false, "too many document operations",
       "too many document operations" + applied},
      {"the words, less than whole", exhausted("Received message larger than max (5 vs. )", true),
       false, "Received message larger than max (5 vs. )",
       "Received message larger than max (5 vs. )"},
      {"the words under another code", status(grpc::StatusCode::INTERNAL, over, false), false, over,
       over + applied},
      {"a reset's words without a code", exhausted("Received RST_STREAM with error code x", true),
       false, "Received RST_STREAM with error code x", "Received RST_STREAM with error code x"},
      {"a reset's words under a code no reset gets", reset(grpc::StatusCode::NOT_FOUND, 11, true),
       false, "Received RST_STREAM with error code 11", "Received RST_STREAM with error code 11"},
      {"the metadata words under another code", status(grpc::StatusCode::INTERNAL, metadata, true),
       false, metadata, metadata + applied},
      {"an HTTP status's words under a code gRPC never gives it",
       exhausted(http_502, true), false, http_502, http_502},
      {"the server's own words for no message", status(grpc::StatusCode::INTERNAL, missing, false),
       false, missing, missing + applied},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QelError read = to_status_error(c.status);
    const QelError change = to_change_status_error(c.status);
    ASSERT_NE(read.get_if<GrpcStatus>(), nullptr);
    ASSERT_NE(change.get_if<GrpcStatus>(), nullptr);
    // The client's side tags what it made with its cause.
    EXPECT_EQ(!read.get_if<GrpcStatus>()->causes.empty(), c.made_by_client);
    EXPECT_EQ(read.get_if<GrpcStatus>()->message, c.status.error_message());
    EXPECT_EQ(change.get_if<GrpcStatus>()->message, c.status.error_message());
    EXPECT_EQ(read.get_message(), c.read_message);
    EXPECT_EQ(change.get_message(), c.change_message);
  }
}

// After a change the line says that the ledger may have applied it unless the status is known to
// be the ledger's own verdict on the request, or known to mean that the request never left: the
// call says so (an interceptor refused it, or no transport took it), never the words. The codes
// that tell nothing of what the server did, a code outside gRPC's and a status 8 after the
// answer had begun are in doubt whatever their words, gRPC's own words for a server it could not
// reach included; a read keeps the status's own line.
TEST(StatusError, AfterAChangeOnlyAVerdictOrARequestThatNeverLeftIsCertain) {
  struct Case {
    const char* name;
    protos::CallStatus status;
    bool in_doubt;
    std::string change_message;
  };
  const std::string applied = "; the ledger may have applied it";
  const auto status = [](grpc::StatusCode code, std::string message, bool trailers_only = true) {
    protos::CallStatus out(grpc::Status(code, std::move(message)), trailers_only);
    out.request_size = 300;
    return out;
  };
  const auto code = [](int number) { return static_cast<grpc::StatusCode>(number); };
  // A status that the call made before its request left: an interceptor's refusal, or gRPC's
  // own for a call that no transport took, which comes after no answer headers.
  const auto unsent = [](grpc::StatusCode made, std::string message) {
    protos::CallStatus out(grpc::Status(made, std::move(message)), false);
    out.is_unsent = true;
    return out;
  };
  const std::string dns =
      "DNS resolution failed for nowhere.invalid:443: C-ares status is not ARES_SUCCESS qtype=A "
      "name=nowhere.invalid is_balancer=0: Domain name not found";
  const std::string tls =
      "failed to connect to all addresses; last error: UNKNOWN: ipv4:127.0.0.1:4433: Ssl "
      "handshake failed: SSL_ERROR_SSL: error:1000007d:SSL routines:OPENSSL_internal:"
      "CERTIFICATE_VERIFY_FAILED";
  const std::string refused =
      "failed to connect to all addresses; last error: UNKNOWN: ipv4:10.0.0.9:50051: Connection "
      "refused";
  const std::string no_addresses = "empty address list: ";
  const std::string not_ready = "Service was not ready: failed to connect to all addresses";
  const Case cases[] = {
      // A connection aged out under the call, past its grace.
      {"enter idle", status(grpc::StatusCode::UNAVAILABLE, "enter idle", false), true,
       "connection to server was interrupted" + applied},
      {"the server's own UNAVAILABLE", status(grpc::StatusCode::UNAVAILABLE, "busy"), true,
       "busy" + applied},
      {"a deadline", status(grpc::StatusCode::DEADLINE_EXCEEDED, "Deadline Exceeded"), true,
       "Deadline Exceeded" + applied},
      // gRPC's reading of a grpc-status that is not a number.
      {"a grpc-status that is not a number", status(grpc::StatusCode::UNKNOWN, "x"), true,
       "x" + applied},
      {"INTERNAL", status(grpc::StatusCode::INTERNAL, "boom"), true, "boom" + applied},
      {"CANCELLED", status(grpc::StatusCode::CANCELLED, ""), true,
       "request cancelled" + applied},
      {"DATA_LOSS", status(grpc::StatusCode::DATA_LOSS, "lost"), true, "lost" + applied},
      {"a code outside gRPC's", status(code(99), "odd"), true, "odd" + applied},
      {"a code below gRPC's", status(code(-1), "odd"), true, "odd" + applied},
      {"a status 8 after answer headers",
       status(grpc::StatusCode::RESOURCE_EXHAUSTED, "too large", false), true,
       "too large" + applied},
      {"a status 8 in place of the answer",
       status(grpc::StatusCode::RESOURCE_EXHAUSTED, "too large"), false, "too large"},
      {"PERMISSION_DENIED", status(grpc::StatusCode::PERMISSION_DENIED, "no"), false, "no"},
      {"ALREADY_EXISTS", status(grpc::StatusCode::ALREADY_EXISTS, "there"), false, "there"},
      {"INVALID_ARGUMENT", status(grpc::StatusCode::INVALID_ARGUMENT, "bad", false), false, "bad"},
      {"UNAUTHENTICATED without a message", status(grpc::StatusCode::UNAUTHENTICATED, ""), false,
       "unauthorized"},
      {"an interceptor's refusal",
       unsent(grpc::StatusCode::INTERNAL, "failed to parse metadata value"), false,
       "failed to parse metadata value"},
      {"a name that does not resolve", unsent(grpc::StatusCode::UNAVAILABLE, dns), false, dns},
      {"a TLS handshake that failed", unsent(grpc::StatusCode::UNAVAILABLE, tls), false, tls},
      {"no address to connect to", unsent(grpc::StatusCode::UNAVAILABLE, no_addresses), false,
       "empty address list:"},
      {"a channel that could not be set up",
       [] {
         protos::CallStatus lame = protos::to_call_status(
             grpc::Status(grpc::StatusCode::UNKNOWN, "Failed to create secure client channel"));
         lame.is_unsent = true;
         return lame;
       }(),
       false, "Service was not ready: Failed to create secure client channel"},
      // The same words from a server (or a proxy whose own second try found no backend), which
      // had the whole request: in place of the answer, after answer headers, under UNKNOWN.
      {"a server's status in gRPC's words for no server",
       status(grpc::StatusCode::UNAVAILABLE, refused), true, refused + applied},
      {"a server's status in gRPC's words for a name that does not resolve",
       status(grpc::StatusCode::UNAVAILABLE, dns, false), true, dns + applied},
      {"a server's status in gRPC's words for no address",
       status(grpc::StatusCode::UNKNOWN, no_addresses), true, "empty address list:" + applied},
      {"a server's status in gRPC's words for a channel not ready",
       status(grpc::StatusCode::UNKNOWN, not_ready), true, not_ready + applied},
      {"a server's status in gRPC's words for a TLS handshake that failed",
       status(grpc::StatusCode::INTERNAL, tls), true, tls + applied},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(is_change_in_doubt(c.status), c.in_doubt);
    const QelError change = to_change_status_error(c.status);
    const QelError read = to_status_error(c.status);
    EXPECT_EQ(change.get_message(), c.change_message);
    // A read keeps its plain line.
    EXPECT_EQ(read.get_message() + (c.in_doubt ? applied : ""), c.change_message);
    ASSERT_NE(change.get_if<GrpcStatus>(), nullptr);
    // A migration halves on a status 8 only when it is the ledger's verdict; a read's status is
    // judged by no such rule.
    EXPECT_EQ(is_server_verdict(*change.get_if<GrpcStatus>()),
              !c.in_doubt && !c.status.is_unsent);
    EXPECT_FALSE(is_server_verdict(*read.get_if<GrpcStatus>()));
  }
}

TEST(StatusError, DetailsTravelUnread) {
  const grpc::Status status(grpc::StatusCode::ABORTED, "conflict", std::string("\x08\x01", 2));
  const GrpcStatus mapped = to_grpc_status(status);
  EXPECT_EQ(mapped.code, GrpcCode::Aborted);
  EXPECT_EQ(mapped.details, std::string("\x08\x01", 2));
}

}  // namespace
}  // namespace qel
