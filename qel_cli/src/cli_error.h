#pragma once

#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <tl/expected.hpp>
#include <vector>

#include "codecs/src/os_error_text.h"
#include "codecs/src/text_error.h"

namespace qel {
class QelError;
}

namespace qel::cli {

// The one error of command code: what failed first (a message, an operating-system error or a
// ledger-client error), with the context messages that callers put around it. The user reads
// only the outermost message; the debug form shows the whole chain.
class CliError {
 public:
  // A plain message.
  static CliError message(std::string text);
  // The operating-system error itself, shown as "No such file or directory (os error 2)".
  static CliError os_error(std::error_code error);
  // `text` standing over an operating-system error, which stays beneath it as its cause.
  static CliError over_os_error(std::string text, std::error_code cause);
  // A failure that the command has told the user about in its own output already: the run ends
  // with status 1 and no error line. `text` is for the debug log.
  static CliError reported(std::string text);

  // A ledger-client or domain error; implicit, so such errors pass up unchanged.
  CliError(QelError error);
  // A text-layer error (codecs, readers): its message.
  CliError(TextError error);

  // Puts `text` around the error as its new outermost message.
  CliError context(std::string text) &&;

  // The outermost message: the last context message, else the error's own text.
  std::string to_string() const;
  // The ledger-client error this was made from, also beneath context messages; null otherwise.
  const QelError* qel_error() const { return qel_error_.get(); }
  // Whether the command has reported the failure itself (see `reported`).
  bool is_reported() const { return is_reported_; }
  // The outermost message, then "\n\nCaused by:" and every cause on its own indented line.
  std::string debug_string() const;

 private:
  CliError() = default;
  // The messages from the innermost out, the root's own text first.
  std::vector<std::string> chain() const;

  std::vector<std::string> messages_;  // innermost first
  std::optional<std::error_code> os_error_;
  std::shared_ptr<const QelError> qel_error_;
  bool is_reported_ = false;
};

// A value of command code, or the error that prevented it.
template <class T>
using CliResult = tl::expected<T, CliError>;

// The failed result of any CliResult, from a plain message.
inline tl::unexpected<CliError> cli_fail(std::string message) {
  return tl::unexpected(CliError::message(std::move(message)));
}

// The text that follows "error: " when a run fails: the short user message of a ledger-client
// error, otherwise the outermost message alone.
std::string error_to_message(const CliError& error);

}  // namespace qel::cli
