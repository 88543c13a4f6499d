#include "codecs/src/write_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <random>

namespace qel {
namespace {

namespace fs = std::filesystem;

std::error_code last_error() { return {errno, std::system_category()}; }

// Eight random hex digits for the name of a new file.
std::string random_suffix() {
  static constexpr char k_digits[] = "0123456789abcdef";
  std::random_device random;
  std::string out;
  for (int i = 0; i < 8; ++i) out += k_digits[random() % 16];
  return out;
}

// Writes all of `bytes` to `fd`, resuming after interrupted or partial writes.
std::error_code write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return last_error();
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

tl::expected<void, std::error_code> write_whole_file(const std::string& path,
                                                     std::string_view bytes,
                                                     const ReplaceOptions& options) {
  const std::string target = target_of(path, options.keep_existing);
  const fs::path as_path(target);
  const fs::path directory = as_path.has_parent_path() ? as_path.parent_path() : fs::path(".");
  const std::string base = as_path.filename().string();

  struct stat existing {};
  const bool keep_mode =
      options.keep_existing && ::stat(target.c_str(), &existing) == 0 && S_ISREG(existing.st_mode);

  // The new file is created exclusively and never through a link, so no file planted in advance
  // is ever written; a name that is taken already is tried again with other random digits, a
  // bounded number of times.
  std::string temporary;
  int fd = -1;
  for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
    temporary = (directory / ("." + base + "." + random_suffix() + ".tmp")).string();
    fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW,
                options.new_file_mode);
    if (fd < 0 && errno != EEXIST) return tl::unexpected(last_error());
  }
  if (fd < 0) return tl::unexpected(last_error());

  std::error_code error = write_all(fd, bytes);
  if (!error && keep_mode && ::fchmod(fd, existing.st_mode & 07777) != 0) error = last_error();
  if (!error && ::fsync(fd) != 0) error = last_error();
  if (::close(fd) != 0 && !error) error = last_error();
  if (!error && ::rename(temporary.c_str(), target.c_str()) != 0) error = last_error();
  if (!error) return {};
  ::unlink(temporary.c_str());
  return tl::unexpected(error);
}

}  // namespace qel
