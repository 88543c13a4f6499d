#include "codecs/src/read_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace qel {
namespace {

std::error_code last_os_error() { return {errno, std::system_category()}; }

}  // namespace

tl::expected<ReadOnlyFile, std::error_code> ReadOnlyFile::open(const std::string& path, Wait wait) {
  const int flags = O_RDONLY | O_CLOEXEC | O_NOCTTY | (wait == Wait::NonBlocking ? O_NONBLOCK : 0);
  const int fd = ::open(path.c_str(), flags);
  if (fd < 0) return tl::unexpected(last_os_error());
  return ReadOnlyFile(fd);
}

ReadOnlyFile::~ReadOnlyFile() {
  if (fd_ >= 0) ::close(fd_);
}

tl::expected<std::string, std::error_code> ReadOnlyFile::read_all() const {
  std::string bytes;
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd_, buffer, sizeof buffer);
    if (n == 0) return bytes;
    if (n < 0) {
      if (errno == EINTR) continue;
      return tl::unexpected(last_os_error());
    }
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
}

tl::expected<std::string, std::error_code> read_whole_file(const std::string& path) {
  auto file = ReadOnlyFile::open(path);
  if (!file) return tl::unexpected(file.error());
  return file->read_all();
}

}  // namespace qel
