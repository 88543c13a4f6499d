/*
 * Builds CliError values from three kinds of root (a message, an operating-system error code or a
 * shared QelError) and renders them for the user and for the debug log. Context messages are
 * appended to messages_ innermost first. to_string therefore takes the last one. chain lists the
 * root's texts before the messages, so debug_string reads it backwards, outermost first.
 * error_to_message prefers a QelError's own short message over any context around it.
 */
#include "qel_cli/src/cli_error.h"


#include "codecs/src/debug_escape.h"
#include "sdk/src/error/qel_error.h"

namespace qel::cli {

CliError CliError::message(std::string text) {
  CliError error;
  error.messages_.push_back(std::move(text));
  return error;
}

CliError CliError::os_error(std::error_code error) {
  CliError out;
  out.os_error_ = error;
  return out;
}

CliError CliError::over_os_error(std::string text, std::error_code cause) {
  CliError error = os_error(cause);
  error.messages_.push_back(std::move(text));
  return error;
}

CliError CliError::reported(std::string text) {
  CliError error = message(std::move(text));
  error.is_reported_ = true;
  return error;
}

CliError::CliError(QelError error)
    : qel_error_(std::make_shared<const QelError>(std::move(error))) {}

CliError::CliError(TextError error) { messages_.push_back(std::move(error.message)); }

CliError CliError::context(std::string text) && {
  messages_.push_back(std::move(text));
  return std::move(*this);
}

// The order matters: debug_string reverses this vector, so a QelError's source text comes out
// last, as the deepest cause.
std::vector<std::string> CliError::chain() const {
  std::vector<std::string> out;
  if (qel_error_) {
    // A cause may be a server's or a library's raw text.
    if (auto cause = qel_error_->source()) out.push_back(escape_control_characters(cause->text));
    out.push_back(qel_error_->to_string());
  }
  if (os_error_) out.push_back(os_error_text(*os_error_));
  out.insert(out.end(), messages_.begin(), messages_.end());
  return out;
}

std::string CliError::to_string() const {
  if (!messages_.empty()) return messages_.back();
  if (qel_error_) return qel_error_->to_string();
  if (os_error_) return os_error_text(*os_error_);
  return {};
}

std::string CliError::debug_string() const {
  std::vector<std::string> links = chain();
  std::string out = links.empty() ? std::string() : links.back();
  // For example, chain ["os text", "reading config"] gives "reading config", then "\n\nCaused
  // by:", then "\n    os text".
  if (links.size() > 1) {
    out += "\n\nCaused by:";
    for (auto it = links.rbegin() + 1; it != links.rend(); ++it) out += "\n    " + *it;
  }
  return out;
}

std::string error_to_message(const CliError& error) {
  if (const QelError* ledger = error.qel_error()) return ledger->get_message();
  return error.to_string();
}


}  // namespace qel::cli
