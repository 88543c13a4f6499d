/*
 * Turns a failed bounded read into a command's error: a refusal first, then an over-bound message,
 * then the system error as the caller words it.
 */
#include "qel_cli/src/utils/bounded_read.h"

namespace qel::cli {

CliError bounded_read_error(ReadFailure failure,
                      const std::function<CliError(std::error_code)>& word_os_error) {
  if (failure.refused) return CliError::message(std::move(*failure.refused));
  if (failure.over_bound) return CliError::message(std::move(*failure.over_bound));
  return word_os_error(failure.os_error);
}

CliError bounded_read_error(ReadFailure failure) {
  // Words the system error with CliError::os_error.
  return bounded_read_error(std::move(failure), &CliError::os_error);
}

CliResult<std::string> bytes_or_error(BoundedRead read) {
  if (!read) return tl::unexpected(bounded_read_error(std::move(read.error())));
  return std::move(*read);
}

}  // namespace qel::cli
