#include "qel_cli/src/utils/secret_file.h"

#include "codecs/src/debug_escape.h"
#include "codecs/src/write_file.h"

namespace qel::cli {

CliResult<void> write_secret_file(const std::string& path, std::string_view bytes) {
  auto written = write_whole_file(path, bytes, secret_file);
  if (written) return {};
  // A refusal names the path: no system call failed, so no system error says where.
  if (written.error() == WriteRefusal::device) {
    return cli_fail(os_error_text(written.error()) + ": " + debug_string(path));
  }
  return tl::unexpected(CliError::os_error(written.error()));
}

}  // namespace qel::cli
