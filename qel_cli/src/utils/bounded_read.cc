#include "qel_cli/src/utils/bounded_read.h"

namespace qel::cli {

CliResult<std::string> bytes_or_error(BoundedRead read) {
  if (!read) return cli_fail(std::move(read.error()));
  if (!*read) return tl::unexpected(CliError::os_error(read->error()));
  return std::move(**read);
}

}  // namespace qel::cli
