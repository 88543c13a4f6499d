#include "qel_cli/src/utils/input_bounds.h"

#include <string>

namespace qel::cli {

CliError read_error(const std::error_code& error, const ReadBound& bound, std::string_view path) {
  if (is_over_bound(error)) return CliError::message(over_bound_message(bound, path));
  return CliError::os_error(error);
}

std::string stdin_over_bound_message(const ReadBound& bound) {
  return "standard input is larger than the limit of " + std::to_string(bound.max_bytes) +
         " bytes";
}

}  // namespace qel::cli
