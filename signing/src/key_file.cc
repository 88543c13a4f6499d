#include "signing/src/key_file.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace qel::signing {
namespace {

std::error_code last_error() { return std::error_code(errno, std::system_category()); }

// Writes all of `content` to `fd`, resuming after interrupted or partial writes.
bool write_all(int fd, std::string_view content) {
  std::size_t written = 0;
  while (written < content.size()) {
    ssize_t n = ::write(fd, content.data() + written, content.size() - written);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    written += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

tl::expected<void, std::error_code> write_secret_file(const std::filesystem::path& path,
                                                      std::string_view content) {
  // The new file sits in the target's directory so that the rename stays on one file system.
  std::string temp = path.string() + ".XXXXXX";
  // mkostemp creates the file with mode 0600 (the umask can only narrow it) and opens it
  // exclusively: no other file, and no link planted in advance, is ever written through.
  int fd = ::mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) return tl::unexpected(last_error());
  const auto discard = [&](std::error_code error) {
    if (fd >= 0) ::close(fd);
    ::unlink(temp.c_str());
    return tl::unexpected(error);
  };
  if (!write_all(fd, content) || ::fsync(fd) != 0) return discard(last_error());
  const int closed = ::close(fd);
  fd = -1;
  if (closed != 0) return discard(last_error());
  if (::rename(temp.c_str(), path.c_str()) != 0) return discard(last_error());
  return {};
}

Result<void> write_key_file(const std::filesystem::path& path, std::string_view document) {
  auto written = write_secret_file(path, document);
  if (!written) return tl::unexpected(SigningError::io(written.error()));
  return {};
}

}  // namespace qel::signing
