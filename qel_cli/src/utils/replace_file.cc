#include "qel_cli/src/utils/replace_file.h"

#include <sys/stat.h>

#include <filesystem>

#include "codecs/src/debug_escape.h"
#include "codecs/src/os_error_text.h"

namespace qel::cli {
namespace {

namespace fs = std::filesystem;

tl::unexpected<CliError> os_failure(std::error_code error) {
  return tl::unexpected(CliError::os_error(error));
}

}  // namespace

CliResult<void> replace_file(const std::string& path, std::string_view bytes,
                             const ReplaceOptions& options) {
  auto written = write_whole_file(path, bytes, options);
  if (written) return {};
  // A refusal names the path: no system call failed, so no system error says where.
  if (written.error() == WriteRefusal::Device) {
    return cli_fail(os_error_text(written.error()) + ": " + debug_string(path));
  }
  return os_failure(written.error());
}

CliResult<void> create_directory(const std::string& path, mode_t mode) {
  fs::path directory(path);
  // "a/b/" names "a/b": its last part is the one made with `mode`.
  if (!directory.has_filename()) directory = directory.parent_path();
  std::error_code error;
  if (directory.has_parent_path()) {
    fs::create_directories(directory.parent_path(), error);
    if (error) return os_failure(error);
  }
  if (::mkdir(directory.c_str(), mode) == 0) return {};
  const std::error_code made = last_system_error();
  if (made == std::errc::file_exists && fs::is_directory(directory, error)) return {};
  return os_failure(made);
}

}  // namespace qel::cli
