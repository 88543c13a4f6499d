#include "qel_cli/src/utils/replace_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <random>

namespace qel::cli {
namespace {

namespace fs = std::filesystem;

std::error_code last_error() { return {errno, std::system_category()}; }

tl::unexpected<CliError> os_failure(std::error_code error) {
  return tl::unexpected(CliError::os_error(error));
}

// Eight random hex digits for the name of a new file.
std::string random_suffix() {
  static constexpr char k_digits[] = "0123456789abcdef";
  std::random_device random;
  std::string out;
  for (int i = 0; i < 8; ++i) out += k_digits[random() % 16];
  return out;
}

CliResult<void> write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return os_failure(last_error());
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return {};
}

// The file that writing `path` replaces: a symbolic link's target when links are followed.
std::string target_of(const std::string& path, bool follow_links) {
  if (!follow_links) return path;
  std::error_code error;
  if (!fs::is_symlink(path, error)) return path;
  const fs::path target = fs::weakly_canonical(fs::absolute(path, error), error);
  return error ? path : target.string();
}

}  // namespace

CliResult<void> replace_file(const std::string& path, std::string_view bytes,
                             const ReplaceOptions& options) {
  const std::string target = target_of(path, options.keep_existing);
  const fs::path as_path(target);
  const fs::path directory = as_path.has_parent_path() ? as_path.parent_path() : fs::path(".");
  const std::string base = as_path.filename().string();

  struct stat existing {};
  const bool keep_mode =
      options.keep_existing && ::stat(target.c_str(), &existing) == 0 && S_ISREG(existing.st_mode);

  // A name that is taken already is tried again with other random digits, a bounded number of
  // times.
  std::string temporary;
  int fd = -1;
  for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
    temporary = (directory / ("." + base + "." + random_suffix() + ".tmp")).string();
    fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW,
                options.new_file_mode);
    if (fd < 0 && errno != EEXIST) return os_failure(last_error());
  }
  if (fd < 0) return os_failure(last_error());

  auto written = write_all(fd, bytes);
  if (written && keep_mode && ::fchmod(fd, existing.st_mode & 07777) != 0) {
    written = os_failure(last_error());
  }
  if (written && ::fsync(fd) != 0) written = os_failure(last_error());
  if (::close(fd) != 0 && written) written = os_failure(last_error());
  if (written && ::rename(temporary.c_str(), target.c_str()) != 0) {
    written = os_failure(last_error());
  }
  if (!written) ::unlink(temporary.c_str());
  return written;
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
  const std::error_code made = last_error();
  if (made == std::errc::file_exists && fs::is_directory(directory, error)) return {};
  return os_failure(made);
}

}  // namespace qel::cli
