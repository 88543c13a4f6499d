#include "qel_cli/src/utils/stdin_line.h"

#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "codecs/src/utf8.h"

namespace qel::cli {

CliResult<std::optional<std::string>> read_stdin_line() {
  std::string line;
  bool got_any = false;
  while (true) {
    char byte = 0;
    const ssize_t n = ::read(STDIN_FILENO, &byte, 1);
    if (n < 0) {
      if (errno == EINTR) continue;
      return tl::unexpected(CliError::os_error(std::error_code(errno, std::generic_category())));
    }
    if (n == 0) break;
    got_any = true;
    if (byte == '\n') break;
    line.push_back(byte);
  }
  if (!got_any) return std::optional<std::string>();
  if (!is_valid_utf8(line)) return cli_fail("stream did not contain valid UTF-8");
  return std::optional<std::string>(std::move(line));
}

}  // namespace qel::cli
