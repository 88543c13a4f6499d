#include "codecs/src/read_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "codecs/src/debug_escape.h"
#include "codecs/src/os_error_text.h"

namespace qel {
namespace {

std::string limit_text(const ReadBound& bound) {
  return " is larger than the limit of " + std::to_string(bound.max_bytes) + " bytes";
}

// The bytes, or why not: `over_bound_name` and the limit when the read stopped past the bound.
BoundedRead refuse_past_bound(tl::expected<std::string, std::error_code> read,
                              std::string_view over_bound_name, const ReadBound& bound) {
  if (read) return std::move(*read);
  ReadFailure failure{std::nullopt, read.error()};
  if (read.error() == std::errc::file_too_large) {
    failure.over_bound = std::string(over_bound_name) + limit_text(bound);
  }
  return tl::unexpected(std::move(failure));
}

}  // namespace

tl::expected<ReadOnlyFile, std::error_code> ReadOnlyFile::open(const std::string& path, Wait wait) {
  const int flags = O_RDONLY | O_CLOEXEC | O_NOCTTY | (wait == Wait::NonBlocking ? O_NONBLOCK : 0);
  const int fd = ::open(path.c_str(), flags);
  if (fd < 0) return tl::unexpected(last_system_error());
  return ReadOnlyFile(fd);
}

ReadOnlyFile::~ReadOnlyFile() {
  if (fd_ >= 0) ::close(fd_);
}

tl::expected<std::string, std::error_code> ReadOnlyFile::read_all(std::size_t max_bytes) const {
  return read_all_from(fd_, max_bytes);
}

tl::expected<std::string, std::error_code> read_all_from(int fd, std::size_t max_bytes) {
  std::string bytes;
  // A regular file says its size: one allocation, not a doubling series.
  struct stat status {};
  if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && status.st_size > 0) {
    bytes.reserve(std::min(static_cast<std::size_t>(status.st_size), max_bytes) + 1);
  }
  char buffer[65536];
  for (;;) {
    // Never more than one byte past the bound: enough to tell that the file is larger.
    const std::size_t left = max_bytes - bytes.size();
    const ssize_t n = ::read(fd, buffer, left < sizeof buffer ? left + 1 : sizeof buffer);
    if (n == 0) return bytes;
    if (n < 0) {
      if (errno == EINTR) continue;
      return tl::unexpected(last_system_error());
    }
    bytes.append(buffer, static_cast<std::size_t>(n));
    if (bytes.size() > max_bytes) {
      return tl::unexpected(system_error_of(EFBIG));
    }
  }
}

tl::expected<std::string, std::error_code> read_whole_file(const std::string& path,
                                                           std::size_t max_bytes) {
  auto file = ReadOnlyFile::open(path);
  if (!file) return tl::unexpected(file.error());
  return file->read_all(max_bytes);
}

BoundedRead read_within(const std::string& path, const ReadBound& bound, std::string_view name) {
  return refuse_past_bound(read_whole_file(path, bound.max_bytes),
                           std::string(bound.what) + " " + debug_string(name), bound);
}

BoundedRead read_within(const ReadOnlyFile& file, const ReadBound& bound, std::string_view name) {
  return refuse_past_bound(file.read_all(bound.max_bytes),
                           std::string(bound.what) + " " + debug_string(name), bound);
}

BoundedRead read_stdin_within(const ReadBound& bound) {
  return refuse_past_bound(read_all_from(STDIN_FILENO, bound.max_bytes), "standard input", bound);
}

std::string stdin_over_bound_message(const ReadBound& bound) {
  return "standard input" + limit_text(bound);
}

}  // namespace qel
