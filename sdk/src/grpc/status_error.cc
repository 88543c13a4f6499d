#include "sdk/src/grpc/status_error.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "sdk/src/text/unicode_space.h"

namespace qel {
namespace {

// The whole texts of the statuses that gRPC makes itself when the connection breaks: the
// socket closed, the server's GOAWAY (its ping policy's "Too many pings" included), the
// connection torn down under the call, no answer to a keep-alive ping in time, a reset in the
// system's words alone (most often they follow the call that failed, see below), the channel
// going idle as the connection under the call closes (a server that gave up the connection for
// its age or its idleness). A server sends none of these words as its own status message in
// this exact form.
constexpr std::string_view k_broken_connection_texts[] = {
    "Socket closed",      "Too many pings",           "GOAWAY received",
    "Stream removed",     "Transport closed",         "End of TCP stream",
    "Broken pipe",        "Connection reset",         "Connection aborted",
    "Connection reset by peer",                       "keepalive watchdog timeout",
    "enter idle",
};

// What the system says of a broken socket; gRPC writes it after the call that failed
// ("recvmsg:Connection reset by peer", "sendmsg:Broken pipe").
constexpr std::string_view k_broken_socket_texts[] = {
    "Connection reset by peer",
    "Broken pipe",
    "Software caused connection abort",
    "Transport endpoint is not connected",
};

// gRPC's text for a stream that the other side reset (RST_STREAM), before the HTTP/2 error code.
constexpr std::string_view k_stream_reset_prefix = "Received RST_STREAM with error code ";

// The codes gRPC gives a reset stream, from the reset's HTTP/2 error code: CANCEL (8) reads
// CANCELLED (DEADLINE_EXCEEDED past the call's deadline), REFUSED_STREAM (7) UNAVAILABLE,
// ENHANCE_YOUR_CALM (11) RESOURCE_EXHAUSTED, INADEQUATE_SECURITY (12) PERMISSION_DENIED, and
// every other INTERNAL. UNKNOWN is taken too, as for the other broken-connection texts.
constexpr grpc::StatusCode k_stream_reset_codes[] = {
    grpc::StatusCode::INTERNAL,           grpc::StatusCode::UNAVAILABLE,
    grpc::StatusCode::UNKNOWN,            grpc::StatusCode::CANCELLED,
    grpc::StatusCode::DEADLINE_EXCEEDED,  grpc::StatusCode::RESOURCE_EXHAUSTED,
    grpc::StatusCode::PERMISSION_DENIED,
};

// The beginnings of gRPC's texts for a server that cannot be reached. They choose the line's
// words only: whether the request left is the call's to say (see is_known_unsent).
constexpr std::string_view k_unreachable_prefixes[] = {
    "failed to connect to all addresses",
    "DNS resolution failed",
    "empty address list",
};

bool is_digits(std::string_view text) {
  if (text.empty()) return false;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// Whether the status is gRPC's `prefix` followed by a number, under one of the `codes` gRPC
// gives it.
bool is_numbered_text(const protos::CallStatus& status, std::string_view prefix,
                      std::span<const grpc::StatusCode> codes) {
  const std::string& message = status.error_message();
  if (!message.starts_with(prefix) || !is_digits(std::string_view(message).substr(prefix.size()))) {
    return false;
  }
  for (const grpc::StatusCode code : codes) {
    if (status.error_code() == code) return true;
  }
  return false;
}

// "<system call>:<system text>", the system call written in lower-case letters.
bool is_broken_socket_text(std::string_view message) {
  const std::size_t colon = message.find(':');
  if (colon == 0 || colon == std::string_view::npos) return false;
  for (const char c : message.substr(0, colon)) {
    if (c < 'a' || c > 'z') return false;
  }
  const std::string_view said = message.substr(colon + 1);
  for (std::string_view known : k_broken_socket_texts) {
    if (said == known) return true;
  }
  return false;
}

bool is_broken_connection_text(std::string_view message) {
  for (std::string_view known : k_broken_connection_texts) {
    if (message == known) return true;
  }
  return is_broken_socket_text(message);
}

// Whether gRPC made the status for a stream that the server, or a proxy on the way, reset
// ("Received RST_STREAM with error code 11"). gRPC reports a reset that came before answer
// headers as trailers-only, like a server's refusal, so the words and the code decide. A reset
// is the transport's, whatever its code: a gRPC server sheds a call so (ENHANCE_YOUR_CALM when
// short of memory), and it may come after the whole request reached the ledger. So it is never
// the ledger's own status but a broken connection; even REFUSED_STREAM, which says that the
// server did nothing with the stream, is trusted no further.
bool is_stream_reset(const protos::CallStatus& status) {
  return is_numbered_text(status, k_stream_reset_prefix, k_stream_reset_codes);
}

bool is_unreachable_text(std::string_view message) {
  for (std::string_view prefix : k_unreachable_prefixes) {
    if (message.starts_with(prefix)) return true;
  }
  return false;
}

// gRPC's text when it refuses a message over the receive bound: "Received message larger than
// max (5242896 vs. 4194304)".
constexpr std::string_view k_too_large_prefix = "Received message larger than max (";
constexpr std::string_view k_too_large_between = " vs. ";
// gRPC's text when its transport cancels a call while reading past the channel's memory quota.
constexpr std::string_view k_buffers_full = "Buffers full";
// gRPC's text when the metadata of an answer is over the client's limit (8 KiB): its headers,
// or its trailers, which gRPC 1.51 calls initial too.
constexpr std::string_view k_metadata_over_limit = "received initial metadata size exceeds limit";
// gRPC's text for an answer whose HTTP status is not 200 ("Received http2 header with status:
// 502"), and the codes it gives them: 400 INTERNAL, 401 UNAUTHENTICATED, 403 PERMISSION_DENIED,
// 404 UNIMPLEMENTED, 429 and 502 to 504 UNAVAILABLE, every other UNKNOWN.
constexpr std::string_view k_http_status_prefix = "Received http2 header with status: ";
constexpr grpc::StatusCode k_http_status_codes[] = {
    grpc::StatusCode::INTERNAL,          grpc::StatusCode::UNAUTHENTICATED,
    grpc::StatusCode::PERMISSION_DENIED, grpc::StatusCode::UNIMPLEMENTED,
    grpc::StatusCode::UNAVAILABLE,       grpc::StatusCode::UNKNOWN,
};
// gRPC's texts, and their codes, for an answer that ends without grpc-status, and for one whose
// grpc-encoding names an algorithm the channel does not take (grpc_endpoint.cc takes none).
constexpr std::string_view k_no_status = "No status received";
constexpr std::string_view k_compression_disabled[] = {
    "Compression algorithm 'deflate' is disabled.",
    "Compression algorithm 'gzip' is disabled.",
};

// The size N that gRPC's "Received message larger than max (N vs. M)" names, as written;
// nothing for any other text.
std::optional<std::string_view> too_large_size(std::string_view message) {
  if (!message.starts_with(k_too_large_prefix) || !message.ends_with(')')) return std::nullopt;
  message.remove_prefix(k_too_large_prefix.size());
  message.remove_suffix(1);
  const std::size_t between = message.find(k_too_large_between);
  if (between == std::string_view::npos) return std::nullopt;
  const std::string_view size = message.substr(0, between);
  if (!is_digits(size) || !is_digits(message.substr(between + k_too_large_between.size()))) {
    return std::nullopt;
  }
  return size;
}

// Whether gRPC's words for a message over the bound are a server's refusal of the request: they
// came in place of the answer headers and name the size of the request the call sent.
bool is_request_refused(const protos::CallStatus& status, std::string_view named_size) {
  return status.is_trailers_only && status.request_size &&
         named_size == std::to_string(*status.request_size);
}

// Whether the client made this status on refusing an answer that came, so that the server had
// the whole request: what it did is not known. The stub's own refusals (an answer OK without a
// message, or with bytes that do not decode) say so; gRPC's are known by their words and codes:
// - "Received message larger than max (N vs. M)": gRPC checks a message's size once the message
//   has arrived whole, and names it N (without gRPC's 5 bytes of framing). A gRPC server that
//   refuses the request for its size sends the same words as its own status, naming the
//   request's size, in place of the answer headers (trailers-only). The answer headers alone
//   cannot tell the two apart: an answer whose DATA comes before its HEADERS is taken as
//   trailers-only too. So the words are the server's only when they name the size of the request
//   the call sent and came in place of the answer headers; any other size, no known request
//   size, or the words after answer headers, is a refused answer: the safe side, since the run
//   then stops and sends nothing again. Only an answer of exactly the request's size, its DATA
//   before its HEADERS, still reads as the server's.
// - "Buffers full": the transport cancels a call being read past the channel's memory quota
//   (grpc_endpoint.cc), and picks it at random among the open ones, so that call may not have
//   had its headers yet: the words decide. These words are the client's own: a server's
//   transport that drops a call for its own memory resets its stream (see is_stream_reset).
// - "received initial metadata size exceeds limit": gRPC drops the answer's headers or its
//   trailers, the server's own status with them (a status whose message alone is over the limit
//   reads so too), trailers-only or not: the words decide.
// - an HTTP status other than 200, an answer without grpc-status and one in a compression the
//   channel does not take: the answer came from something that speaks HTTP/2, which may have
//   passed the request on. (A compressed message is never expanded: the channel hands it to the
//   decoder as it came, see make_lazy_channel, so gRPC's words for one that does not expand
//   cannot come from it.)
bool was_answer_refused(const protos::CallStatus& status) {
  if (status.is_answer_refused) return true;
  const std::string& message = status.error_message();
  if (status.error_code() == grpc::StatusCode::RESOURCE_EXHAUSTED) {
    if (message == k_buffers_full || message == k_metadata_over_limit) return true;
    const auto named_size = too_large_size(message);
    return named_size && !is_request_refused(status, *named_size);
  }
  if (status.error_code() == grpc::StatusCode::UNKNOWN && message == k_no_status) return true;
  if (status.error_code() == grpc::StatusCode::UNIMPLEMENTED &&
      std::ranges::find(k_compression_disabled, message) != std::end(k_compression_disabled)) {
    return true;
  }
  return is_numbered_text(status, k_http_status_prefix, k_http_status_codes);
}

// By number: a server may send one outside gRPC's codes (grpc-status: 99), which gRPC passes on.
bool is_transport_code(int code) {
  return code == static_cast<int>(grpc::StatusCode::UNAVAILABLE) ||
         code == static_cast<int>(grpc::StatusCode::UNKNOWN) ||
         code == static_cast<int>(grpc::StatusCode::INTERNAL);
}

// The codes that tell nothing of what the server did with a request, after gRPC's own guide to
// them: DEADLINE_EXCEEDED may come after a change completed, UNAVAILABLE is gRPC's own for a
// connection that went away under the call ("enter idle" once a server that ages its
// connections cuts one past its grace), UNKNOWN is also gRPC's for a grpc-status that is not a
// number, and INTERNAL, CANCELLED and DATA_LOSS say that something broke, not where.
constexpr grpc::StatusCode k_no_verdict_codes[] = {
    grpc::StatusCode::DEADLINE_EXCEEDED, grpc::StatusCode::UNAVAILABLE,
    grpc::StatusCode::UNKNOWN,           grpc::StatusCode::INTERNAL,
    grpc::StatusCode::CANCELLED,         grpc::StatusCode::DATA_LOSS,
};

// Whether the status is known to mean that the request never left: an interceptor refused it,
// or no transport took the call (see protos::was_carried), so that gRPC made the status itself:
// an unreachable server, a name that does not resolve, a TLS handshake that failed, a channel
// that could not be set up. What the call saw decides, never the words: a server, or a proxy
// whose own second try found no backend, may send gRPC's words for these ("failed to connect to
// all addresses; ...") after it had the whole request.
bool is_known_unsent(const protos::CallStatus& status) { return status.is_unsent; }

// Whether the status is known to be the server's own verdict on the request: gRPC read it from
// the server's answer (the client made none of it, see to_grpc_status), under a code that says
// what became of the request. A status 8 is the ledger's refusal of the request only in place of
// the answer (trailers-only); after answer headers or a message it is no such refusal.
bool is_known_verdict(const protos::CallStatus& status) {
  if (!to_grpc_status(status).causes.empty()) return false;
  const int number = static_cast<int>(status.error_code());
  if (number <= 0 || number > static_cast<int>(grpc::StatusCode::UNAUTHENTICATED)) return false;
  for (const grpc::StatusCode code : k_no_verdict_codes) {
    if (number == static_cast<int>(code)) return false;
  }
  return status.error_code() != grpc::StatusCode::RESOURCE_EXHAUSTED || status.is_trailers_only;
}

// What became of a request that may change something, as far as its status tells.
enum class ChangeFate : std::uint8_t { NeverLeft, Verdict, InDoubt };

// The one rule for such requests: a request that never left, the server's verdict, or else in
// doubt, whatever the status's words.
ChangeFate judge_change(const protos::CallStatus& status) {
  if (is_known_unsent(status)) return ChangeFate::NeverLeft;
  if (is_known_verdict(status)) return ChangeFate::Verdict;
  return ChangeFate::InDoubt;
}

}  // namespace

GrpcStatus to_grpc_status(const protos::CallStatus& status) {
  const std::string& message = status.error_message();
  // The text without white space at its ends, otherwise as it came: each form that shows it
  // escapes it once (the user message its control characters, the debug form as a string).
  GrpcStatus out{grpc_code(static_cast<int>(status.error_code())),
                 std::string(trim_unicode_space(message)), status.error_details(), {}};
  if (was_answer_refused(status)) {
    out.causes.push_back(ErrorCause{message, ConnectionFault::AnswerRefused});
    return out;
  }
  if (is_stream_reset(status)) {
    out.causes.push_back(ErrorCause{message, ConnectionFault::Interrupted});
    return out;
  }
  if (!is_transport_code(static_cast<int>(status.error_code()))) return out;
  if (is_broken_connection_text(message)) {
    out.causes.push_back(ErrorCause{message, ConnectionFault::Interrupted});
  } else if (is_unreachable_text(message)) {
    out.causes.push_back(ErrorCause{message, ConnectionFault::Other});
  }
  return out;
}

QelError to_status_error(const protos::CallStatus& status) {
  return QelError(to_grpc_status(status));
}

QelError to_change_status_error(const protos::CallStatus& status) {
  GrpcStatus out = to_grpc_status(status);
  const ChangeFate fate = judge_change(status);
  // Kept with the status: a migration halves its chunk on a status 8 only when it is a verdict.
  out.is_verdict = fate == ChangeFate::Verdict;
  if (fate != ChangeFate::InDoubt) return QelError(std::move(out));
  // The known texts choose the words; the doubt is decided above.
  for (ErrorCause& cause : out.causes) {
    if (cause.fault == ConnectionFault::AnswerRefused) {
      cause.text += may_have_applied(AskedServer::Ledger);
      return QelError(std::move(out));
    }
    if (cause.fault == ConnectionFault::Interrupted) {
      cause.fault = ConnectionFault::InterruptedAfterSending;
      return QelError(std::move(out));
    }
  }
  // Worded as the read's line is (see QelError::get_message), raw: shown, it is escaped once.
  const std::string_view message = trim_unicode_space(out.message);
  std::string line = message.empty() ? std::string(fixed_text(out.code)) : std::string(message);
  out.causes.push_back(
      ErrorCause{std::move(line) + std::string(may_have_applied(AskedServer::Ledger)),
                 ConnectionFault::InDoubt});
  return QelError(std::move(out));
}

bool is_change_in_doubt(const protos::CallStatus& status) {
  return judge_change(status) == ChangeFate::InDoubt;
}

}  // namespace qel
