#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include <tl/expected.hpp>

#include "protos/src/codec.h"
#include "sdk/src/account/account_id_error.h"
#include "sdk/src/error/error_cause.h"
#include "sdk/src/error/grpc_status.h"
#include "sdk/src/error/platform_errors.h"
#include "sdk/transaction/transaction.pb.h"
#include "signing/src/signing_error.h"

namespace qel {

// The one error of the ledger client and the domain model: one variant per failing facility,
// plus two failures of its own. It owns what it wraps; every wrapped error converts into it
// implicitly, so a facility's failure propagates unchanged.
class QelError {
 public:
  // The variants, in their declared order. `Status` is also the name of the text layer's
  // result type; inside `Kind` it is the gRPC status variant.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wshadow"
  enum class Kind : std::uint8_t {
    Signing,
    Status,
    Transaction,
    InvalidAccountId,
    Transport,
    Request,
    Encoding,
    Decoding,
    SysTime,
    InvalidTransaction,
    NoSigner,
    WsError,
  };
#pragma GCC diagnostic pop

  QelError(signing::SigningError error);
  QelError(GrpcStatus status);
  QelError(sdk::transaction::TransactionError error);
  QelError(AccountIdError error);
  QelError(TransportError error);
  QelError(HttpError error);
  QelError(protos::EncodeError error);
  QelError(protos::DecodeError error);
  QelError(SystemTimeError error);
  QelError(WsError error);

  // A wire record lacks a part its conversion needs, or breaks a rule of its printable record.
  static QelError invalid_transaction();
  // A transaction is to be signed and no signer is configured.
  static QelError no_signer();

  Kind kind() const { return static_cast<Kind>(value_.index()); }

  // The wrapped error of the given type, or null when the error is of another variant.
  template <class T>
  const T* get_if() const {
    return std::get_if<T>(&value_);
  }

  // The display text: the wrapped error's own text, "Invalid transaction" or "Signer required".
  // A ledger's transaction error shows its user message with control characters escaped as the
  // debug form writes them (a gRPC status's message is escaped where it is received).
  std::string to_string() const;
  // The diagnostic form: the variant name, and the wrapped error's debug form in parentheses.
  std::string debug_string() const;
  // The wrapped error's own cause (not the wrapped error itself); nothing when there is none.
  std::optional<ErrorCause> source() const;
  // The short message the operator reads after "error: " (connection failures, status and
  // ledger texts with their control characters escaped; otherwise the display text). Never
  // empty for a status.
  std::string get_message() const;

  // Same variant and same content (compared through the debug form).
  friend bool operator==(const QelError& a, const QelError& b);

  // The contents of the two variants that carry nothing.
  struct InvalidTransactionTag {};
  struct NoSignerTag {};

 private:
  // Alternatives in the order of Kind.
  std::variant<signing::SigningError, GrpcStatus, sdk::transaction::TransactionError,
               AccountIdError, TransportError, HttpError, protos::EncodeError,
               protos::DecodeError, SystemTimeError, InvalidTransactionTag, NoSignerTag, WsError>
      value_;

  template <class T>
  explicit QelError(std::in_place_type_t<T>, T value) : value_(std::move(value)) {}
};

// A value of the ledger client or the domain model, or the error that prevented it.
template <class T>
using Result = tl::expected<T, QelError>;

// The failed Result of any type, from anything that converts into a QelError.
inline tl::unexpected<QelError> fail(QelError error) { return tl::unexpected(std::move(error)); }

}  // namespace qel
