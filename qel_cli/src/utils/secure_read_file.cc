/*
 * Reads a file the operator named, but only if the path, with every symbolic link resolved, is a
 * regular file. That is checked on the path and again on the opened descriptor. Each step's
 * failure becomes a CliError naming that step, with the path shown lossily as UTF-8.
 */
#include "qel_cli/src/utils/secure_read_file.h"

#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <memory>

#include "codecs/src/os_error_text.h"
#include "codecs/src/read_file.h"
#include "qel_cli/src/utils/bounded_read.h"
#include "qel_cli/src/utils/lossy_utf8.h"

namespace qel::cli {
std::string display_path(std::string_view path) { return to_lossy_utf8(path); }

CliResult<std::string> secure_read_file(std::string_view path, const ReadBound& bound) {
  std::error_code error;
  const std::filesystem::path cwd = std::filesystem::current_path(error);
  if (error) return tl::unexpected(CliError::os_error(error));
  // When `path` is absolute, operator/ yields it unchanged and the current directory plays no
  // part.
  const std::string joined = (cwd / std::filesystem::path(path)).string();

  // realpath with a null buffer allocates the result; the unique_ptr releases it with free on
  // every return.
  std::unique_ptr<char, decltype(&::free)> resolved(::realpath(joined.c_str(), nullptr), &::free);
  if (!resolved) {
    return tl::unexpected(
        CliError::over_os_error("File not found: " + display_path(joined), last_system_error()));
  }
  const std::string canonical = resolved.get();

  struct stat status {};
  if (::lstat(canonical.c_str(), &status) != 0) {
    return tl::unexpected(
        CliError::over_os_error("Could not stat: " + display_path(canonical), last_system_error()));
  }
  // Directories, devices, sockets and pipes are refused here, before any open.
  if (!S_ISREG(status.st_mode)) return cli_fail("Not a regular file: " + display_path(canonical));

  // Non-blocking: a pipe swapped in after the check cannot hold the open.
  auto file = ReadOnlyFile::open(canonical, ReadOnlyFile::Wait::NonBlocking);
  if (!file) {
    return tl::unexpected(
        CliError::over_os_error("Cannot open file: " + display_path(canonical), file.error()));
  }
  // The type again on what was opened: the path may have changed since it was checked.
  if (::fstat(file->fd(), &status) != 0 || !S_ISREG(status.st_mode)) {
    return cli_fail("Not a regular file: " + display_path(canonical));
  }
  // The read's own messages show the path as the operator gave it, not the canonical one.
  auto bytes = read_within(*file, bound, display_path(path));
  if (!bytes) {
    // Only a system error is mapped here, to "Failed to read file"; an over-bound failure keeps
    // its own message.
    return tl::unexpected(bounded_read_error(std::move(bytes.error()), [](std::error_code code) {
      return CliError::over_os_error("Failed to read file", code);
    }));
  }
  return std::move(*bytes);
}

}  // namespace qel::cli
