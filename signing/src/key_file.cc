#include "signing/src/key_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace qel::signing {
namespace {

SigningError last_io_error() { return SigningError::io(std::error_code(errno, std::system_category())); }

}  // namespace

Result<void> write_key_file(const std::filesystem::path& path, std::string_view document) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return tl::unexpected(last_io_error());
  // The creation mode does not reach a file that already existed, and the umask could only
  // narrow it: set the mode explicitly before a byte of the key is written.
  if (::fchmod(fd, 0600) != 0) {
    auto error = last_io_error();
    ::close(fd);
    return tl::unexpected(error);
  }
  std::size_t written = 0;
  while (written < document.size()) {
    ssize_t n = ::write(fd, document.data() + written, document.size() - written);
    if (n < 0) {
      if (errno == EINTR) continue;
      auto error = last_io_error();
      ::close(fd);
      return tl::unexpected(error);
    }
    written += static_cast<std::size_t>(n);
  }
  if (::close(fd) != 0) return tl::unexpected(last_io_error());
  return {};
}

}  // namespace qel::signing
