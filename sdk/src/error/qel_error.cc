/*
 * Holds one failure as a variant whose alternative index is its Kind, and renders it in four ways:
 * display text, diagnostic form through DebugVisitor, nearest cause, and the operator's line.
 * get_message treats gRPC statuses specially: it reads the tags the transports put on their cause
 * chains, then falls back to the server's message, then to the code's fixed text. Every other
 * variant uses its display text there. Equality rides on the debug form, so it sees only what that
 * form prints.
 */
#include "sdk/src/error/qel_error.h"

#include <string_view>

#include "codecs/src/debug_escape.h"
#include "protos/src/transaction_error.h"
#include "sdk/src/text/unicode_space.h"

namespace qel {
namespace {

constexpr std::string_view k_timed_out = "connection to server timed out";
constexpr std::string_view k_interrupted = "connection to server was interrupted";

// Copies the nearest cause out of the chain; an empty chain yields no cause rather than a call to
// front().
std::optional<ErrorCause> first(const CauseChain& causes) {
  if (causes.empty()) return std::nullopt;
  return causes.front();
}

// Lists only the causes' texts, each in its debug form, comma-separated inside brackets; the fault
// tags are not printed.
std::string debug_causes(const CauseChain& causes) {
  std::string out = "[";
  for (std::size_t i = 0; i < causes.size(); ++i) {
    if (i > 0) out += ", ";
    out += debug_string(causes[i].text);
  }
  return out + "]";
}

// std::visit needs one overload per variant alternative to compile; the two tag alternatives print
// their bare variant name.
struct DebugVisitor {
  std::string operator()(const signing::SigningError& e) const {
    return "Signing(" + e.debug_string() + ")";
  }
  // Prints the code, the message and the cause texts only, so details, is_verdict and the cause
  // tags leave no trace in this form.
  std::string operator()(const GrpcStatus& s) const {
    return "Status(Status { code: " + std::string(debug_name(s.code)) +
           ", message: " + debug_string(s.message) + ", source: " + debug_causes(s.causes) +
           " })";
  }
  std::string operator()(const sdk::transaction::TransactionError& e) const {
    return "Transaction(TransactionError { code: " +
           sdk::transaction::TransactionError::Code_Name(protos::code(e)) +
           ", message: " + debug_string(e.message()) + " })";
  }
  std::string operator()(AccountIdError e) const {
    return "InvalidAccountId(" + std::string(qel::debug_string(e)) + ")";
  }
  std::string operator()(const TransportError& e) const {
    return "Transport(" + debug_string(e.text) + ")";
  }
  std::string operator()(const HttpError& e) const {
    return "Request(" + debug_string(e.text) + ")";
  }
  std::string operator()(const protos::EncodeError& e) const {
    return "Encoding(EncodeError { required: " + std::to_string(e.required) +
           ", remaining: " + std::to_string(e.remaining) + " })";
  }
  // Each context entry becomes a parenthesised pair of its two parts in debug form, and the pairs
  // are joined by commas inside the stack's brackets.
  std::string operator()(const protos::DecodeError& e) const {
    std::string stack = "[";
    for (std::size_t i = 0; i < e.context.size(); ++i) {
      if (i > 0) stack += ", ";
      stack += "(" + debug_string(e.context[i].first) + ", " +
               debug_string(e.context[i].second) + ")";
    }
    return "Decoding(DecodeError { description: " + debug_string(e.description) +
           ", stack: " + stack + "] })";
  }
  std::string operator()(const SystemTimeError& e) const {
    return "SysTime(" + debug_string(e.text) + ")";
  }
  std::string operator()(QelError::InvalidTransactionTag) const { return "InvalidTransaction"; }
  std::string operator()(QelError::NoSignerTag) const { return "NoSigner"; }
  std::string operator()(const WsError& e) const {
    return "WsError(" + debug_string(e.text) + ")";
  }
};

}  // namespace

QelError::QelError(signing::SigningError error) : value_(std::move(error)) {}
QelError::QelError(GrpcStatus status) : value_(std::move(status)) {}
QelError::QelError(sdk::transaction::TransactionError error) : value_(std::move(error)) {}
QelError::QelError(AccountIdError error) : value_(error) {}
QelError::QelError(TransportError error) : value_(std::move(error)) {}
QelError::QelError(HttpError error) : value_(std::move(error)) {}
QelError::QelError(protos::EncodeError error) : value_(error) {}
QelError::QelError(protos::DecodeError error) : value_(std::move(error)) {}
QelError::QelError(SystemTimeError error) : value_(std::move(error)) {}
QelError::QelError(WsError error) : value_(std::move(error)) {}

// The tag alternatives have no public converting constructor, so these factories go through the
// private in-place constructor.
QelError QelError::invalid_transaction() {
  return QelError(std::in_place_type<InvalidTransactionTag>, InvalidTransactionTag{});
}

QelError QelError::no_signer() {
  return QelError(std::in_place_type<NoSignerTag>, NoSignerTag{});
}

std::string QelError::to_string() const {
  switch (kind()) {
    case Kind::Signing:
      return std::get<signing::SigningError>(value_).to_string();
    case Kind::Status: {
      const auto& s = std::get<GrpcStatus>(value_);
      return "status: " + std::string(debug_name(s.code)) +
             ", message: " + qel::debug_string(s.message);
    }
    case Kind::Transaction:
      // The ledger's own text stays on its line.
      return escape_control_characters(
          protos::user_message(std::get<sdk::transaction::TransactionError>(value_)));
    case Kind::InvalidAccountId:
      return std::string(qel::to_string(std::get<AccountIdError>(value_)));
    case Kind::Transport:
      return std::get<TransportError>(value_).text;
    case Kind::Request:
      return std::get<HttpError>(value_).text;
    case Kind::Encoding:
      return std::get<protos::EncodeError>(value_).to_string();
    case Kind::Decoding:
      return std::get<protos::DecodeError>(value_).to_string();
    case Kind::SysTime:
      return std::get<SystemTimeError>(value_).text;
    case Kind::InvalidTransaction:
      return "Invalid transaction";
    case Kind::NoSigner:
      return "Signer required";
    case Kind::WsError:
      return std::get<WsError>(value_).text;
  }
  // Reached only when kind() matches none of the enumerators; it keeps every path of the function
  // returning a text.
  return "Invalid transaction";
}

std::string QelError::debug_string() const { return std::visit(DebugVisitor{}, value_); }

// Only an I/O failure of signing has a cause, rebuilt from its error code and tagged by io_fault.
// The chained variants give their first, nearest cause, and all other variants give none.
std::optional<ErrorCause> QelError::source() const {
  switch (kind()) {
    case Kind::Signing: {
      const auto& e = std::get<signing::SigningError>(value_);
      if (e.kind() != signing::SigningError::Kind::Io) return std::nullopt;
      return io_cause(e.io_error());
    }
    case Kind::Status:
      return first(std::get<GrpcStatus>(value_).causes);
    case Kind::Transport:
      return first(std::get<TransportError>(value_).causes);
    case Kind::Request:
      return first(std::get<HttpError>(value_).causes);
    case Kind::WsError:
      return first(std::get<WsError>(value_).causes);
    default:
      return std::nullopt;
  }
}

// Non-status errors show their display text. For a status, causes [Other, TimedOut] give the
// time-out line, because the Other cause is passed over. InterruptedAfterSending adds the ledger's
// suffix to the interrupted line, and AnswerRefused and InDoubt show the cause's own text,
// escaped.
std::string QelError::get_message() const {
  const auto* status = get_if<GrpcStatus>();
  if (status == nullptr) return to_string();
  // The first tagged cause decides; untagged ones do not stop the walk.
  for (const ErrorCause& cause : status->causes) {
    if (cause.fault == ConnectionFault::TimedOut) return std::string(k_timed_out);
    if (cause.fault == ConnectionFault::Interrupted) return std::string(k_interrupted);
    if (cause.fault == ConnectionFault::InterruptedAfterSending) {
      return std::string(k_interrupted) + std::string(may_have_applied(AskedServer::Ledger));
    }
    if (cause.fault == ConnectionFault::AnswerRefused || cause.fault == ConnectionFault::InDoubt) {
      return escape_control_characters(cause.text);
    }
  }
  // A server's text stays on its line and cannot drive the terminal.
  const std::string_view message = trim_unicode_space(status->message);
  if (!message.empty()) return escape_control_characters(message);
  // Reached when no cause was tagged and the message is empty after trimming; for example, code 14
  // with a message of only spaces gives "service unavailable".
  return std::string(fixed_text(status->code));
}

// Kinds are compared first, then the debug forms, so two statuses that differ only in details or
// is_verdict compare equal.
bool operator==(const QelError& a, const QelError& b) {
  return a.kind() == b.kind() && a.debug_string() == b.debug_string();
}

}  // namespace qel
