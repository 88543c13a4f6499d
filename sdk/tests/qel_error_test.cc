// The error type: display texts, causes, debug forms and the operator's messages.

#include <string>
#include <string_view>
#include <system_error>

#include <gtest/gtest.h>

#include "sdk/src/error/qel_error.h"

namespace qel {
namespace {

namespace tx = sdk::transaction;

// A ledger-side error carrying the given code and an untrimmed message.
tx::TransactionError ledger_error(tx::TransactionError::Code code, std::string message) {
  tx::TransactionError error;
  error.set_code(code);
  error.set_message(std::move(message));
  return error;
}

// Maps the integer code through grpc_code and leaves the third status field empty; `causes`
// becomes the status's cause chain.
GrpcStatus status(int code, std::string message, CauseChain causes = {}) {
  return GrpcStatus{grpc_code(code), std::move(message), {}, std::move(causes)};
}

// Built from system error codes, so their tags come from io_fault: reset is Interrupted and
// refused is Other.
const ErrorCause k_reset = io_cause(std::make_error_code(std::errc::connection_reset));
const ErrorCause k_refused = io_cause(std::make_error_code(std::errc::connection_refused));
// Tagged directly, unlike the io causes above; k_plain carries the Other tag and so never decides
// a message.
const ErrorCause k_header_timeout{"timeout reading response headers", ConnectionFault::TimedOut};
const ErrorCause k_closed{"connection closed before message completed",
                          ConnectionFault::Interrupted};
const ErrorCause k_plain{"tcp connect error", ConnectionFault::Other};

// The first cause tagged TimedOut or Interrupted picks a fixed text; with none, the trimmed
// message is used, and a blank message falls back to the code's text, for example 14 with " \n\t"
// gives "service unavailable".
TEST(QelErrorTest, StatusMessagesFollowTheCauseChain) {
  struct Case {
    std::string_view name;
    GrpcStatus status;
    std::string_view want;
  };
  const Case k_cases[] = {
      {"reset at the end of the chain", status(14, "transport error", {k_plain, k_reset}),
       "connection to server was interrupted"},
      {"refused: the message", status(14, "tcp connect error", {k_plain, k_refused}),
       "tcp connect error"},
      {"refused, blank message", status(14, " \n\t", {k_plain, k_refused}), "service unavailable"},
      {"header time-out wins over the message", status(14, "timed out", {k_header_timeout}),
       "connection to server timed out"},
      {"first tagged cause decides", status(2, "x", {k_plain, k_closed, k_header_timeout}),
       "connection to server was interrupted"},
      {"time-out before interruption", status(2, "x", {k_header_timeout, k_closed}),
       "connection to server timed out"},
      {"message trimmed", status(5, "  no such account\n", {}), "no such account"},
      {"unicode spaces trimmed", status(5, "\u00a0gone\u3000", {}), "gone"},
      {"unauthenticated, empty", status(16, "", {}), "unauthorized"},
  };
  for (const auto& c : k_cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(QelError(c.status).get_message(), c.want);
  }
}

// The table is indexed by code 0 through 16; codes 7 and 16 share "unauthorized", and an unknown
// code such as 99 falls back to the same text as code 2.
TEST(QelErrorTest, EveryStatusCodeHasAFixedText) {
  constexpr std::string_view k_texts[] = {
      "ok",                 "request cancelled",   "unknown error",   "bad request",
      "deadline exceeded",  "not found",           "already exists",  "unauthorized",
      "resource exhausted", "failed precondition", "request aborted", "value out of range",
      "unimplemented",      "internal error",      "service unavailable",
      "data loss",          "unauthorized"};
  for (int code = 0; code <= 16; ++code) {
    SCOPED_TRACE(code);
    EXPECT_EQ(QelError(status(code, "")).get_message(), k_texts[code]);
  }
  EXPECT_EQ(QelError(status(99, "")).get_message(), "unknown error");
}

// Only connection_reset, connection_aborted, not_connected and broken_pipe map to Interrupted;
// timed_out and connection_refused stay Other, which is why a refused connection keeps its status
// message.
TEST(QelErrorTest, IoFaultsTagOnlyBrokenConnections) {
  EXPECT_EQ(io_fault(std::make_error_code(std::errc::connection_reset)),
            ConnectionFault::Interrupted);
  EXPECT_EQ(io_fault(std::make_error_code(std::errc::connection_aborted)),
            ConnectionFault::Interrupted);
  EXPECT_EQ(io_fault(std::make_error_code(std::errc::not_connected)),
            ConnectionFault::Interrupted);
  EXPECT_EQ(io_fault(std::make_error_code(std::errc::broken_pipe)), ConnectionFault::Interrupted);
  EXPECT_EQ(io_fault(std::make_error_code(std::errc::timed_out)), ConnectionFault::Other);
  EXPECT_EQ(io_fault(std::make_error_code(std::errc::connection_refused)),
            ConnectionFault::Other);
}

// Checks three renderings per variant: to_string for display, get_message for the operator, and
// debug_string for the inner structure.
TEST(QelErrorTest, TextsOfEveryVariant) {
  struct Case {
    std::string_view name;
    QelError error;
    std::string_view text, message;
    std::string debug;
  };
  const Case k_cases[] = {
      {"ledger error with message",
       QelError(ledger_error(tx::TransactionError::NOT_FOUND, "  no account \n")), "no account",
       "no account",
       "Transaction(TransactionError { code: NOT_FOUND, message: \"  no account \\n\" })"},
      {"ledger error with control characters",
       QelError(ledger_error(tx::TransactionError::BAD_REQUEST, "\x1b[2Jbad\nerror: fake\n")),
       "\\u{1b}[2Jbad\\nerror: fake", "\\u{1b}[2Jbad\\nerror: fake",
       "Transaction(TransactionError { code: BAD_REQUEST, message: "
       "\"\\u{1b}[2Jbad\\nerror: fake\\n\" })"},
      {"ledger error without message",
       QelError(ledger_error(tx::TransactionError::INSUFFICIENT_BALANCE, " ")),
       "insufficient balance", "insufficient balance",
       "Transaction(TransactionError { code: INSUFFICIENT_BALANCE, message: \" \" })"},
      {"invalid account id", QelError(AccountIdError::InvalidLen),
       "invalid length for raw ID byte slice", "invalid length for raw ID byte slice",
       "InvalidAccountId(InvalidLen)"},
      {"invalid transaction", QelError::invalid_transaction(), "Invalid transaction",
       "Invalid transaction", "InvalidTransaction"},
      {"no signer", QelError::no_signer(), "Signer required", "Signer required", "NoSigner"},
      {"signing", QelError(signing::SigningError::key_invalid("wrong curve")),
       "key invalid: wrong curve", "key invalid: wrong curve",
       "Signing(KeyInvalid(\"wrong curve\"))"},
      {"transport", QelError(TransportError{"invalid URI", {}}), "invalid URI", "invalid URI",
       "Transport(\"invalid URI\")"},
      {"http", QelError(HttpError{"error sending request", {k_reset}, std::nullopt}),
       "error sending request", "error sending request", "Request(\"error sending request\")"},
      {"websocket", QelError(WsError{"connection closed", {k_closed}}), "connection closed",
       "connection closed", "WsError(\"connection closed\")"},
      {"system time", QelError(SystemTimeError{"second time provided was later than self"}),
       "second time provided was later than self", "second time provided was later than self",
       "SysTime(\"second time provided was later than self\")"},
      {"encoding", QelError(protos::EncodeError{10, 4}),
       "failed to encode Protobuf message; insufficient buffer capacity (required: 10, "
       "remaining: 4)",
       "failed to encode Protobuf message; insufficient buffer capacity (required: 10, "
       "remaining: 4)",
       "Encoding(EncodeError { required: 10, remaining: 4 })"},
      {"status", QelError(status(14, "down", {k_reset})), "status: Unavailable, message: \"down\"",
       "connection to server was interrupted",
       "Status(Status { code: Unavailable, message: \"down\", source: [\"" +
           std::make_error_code(std::errc::connection_reset).message() + "\"] })"},
  };
  for (const auto& c : k_cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.error.to_string(), c.text);
    EXPECT_EQ(c.error.get_message(), c.message);
    EXPECT_EQ(c.error.debug_string(), c.debug);
  }
}

// Decoding errors pass the decoder's own text through unchanged as both display text and message.
TEST(QelErrorTest, DecodingErrorShowsTheDecodersText) {
  protos::DecodeError decode{"invalid wire type", {{"Bank", "status"}}};
  const QelError error(decode);
  EXPECT_EQ(error.kind(), QelError::Kind::Decoding);
  EXPECT_EQ(error.to_string(), decode.to_string());
  EXPECT_EQ(error.get_message(), decode.to_string());
}

// The source is the first cause in the chain (k_plain here, not k_reset), and nullopt when the
// chain is empty.
TEST(QelErrorTest, SourceIsTheWrappedErrorsOwnCause) {
  EXPECT_EQ(QelError(status(14, "x", {k_plain, k_reset})).source(), k_plain);
  EXPECT_EQ(QelError(status(14, "x")).source(), std::nullopt);
  EXPECT_EQ(QelError(HttpError{"x", {k_closed}, 502}).source(), k_closed);
  EXPECT_EQ(QelError(TransportError{"x", {k_reset}}).source(), k_reset);
  EXPECT_EQ(QelError(WsError{"x", {}}).source(), std::nullopt);
  const auto io = std::make_error_code(std::errc::broken_pipe);
  // A signing io error's source equals io_cause built from the same error code.
  EXPECT_EQ(QelError(signing::SigningError::io(io)).source(), io_cause(io));
  EXPECT_EQ(QelError(signing::SigningError::internal()).source(), std::nullopt);
  EXPECT_EQ(QelError(AccountIdError::InvalidLen).source(), std::nullopt);
  EXPECT_EQ(QelError::invalid_transaction().source(), std::nullopt);
}

// Each constructor lands in its own kind, and errors of different kinds compare unequal.
TEST(QelErrorTest, KindsFollowTheDeclaredOrder) {
  EXPECT_EQ(QelError(signing::SigningError::internal()).kind(), QelError::Kind::Signing);
  EXPECT_EQ(QelError(status(1, "")).kind(), QelError::Kind::Status);
  EXPECT_EQ(QelError(AccountIdError::NotLeaf).kind(), QelError::Kind::InvalidAccountId);
  EXPECT_EQ(QelError(HttpError{}).kind(), QelError::Kind::Request);
  EXPECT_EQ(QelError::invalid_transaction().kind(), QelError::Kind::InvalidTransaction);
  EXPECT_EQ(QelError::no_signer().kind(), QelError::Kind::NoSigner);
  EXPECT_EQ(QelError(WsError{}).kind(), QelError::Kind::WsError);
  EXPECT_NE(QelError::no_signer(), QelError::invalid_transaction());
  // get_if returns a pointer to the held value only when the error holds that type.
  ASSERT_NE(QelError(AccountIdError::NotLeaf).get_if<AccountIdError>(), nullptr);
  EXPECT_EQ(*QelError(AccountIdError::NotLeaf).get_if<AccountIdError>(), AccountIdError::NotLeaf);
}

}  // namespace
}  // namespace qel
