#include "codecs/src/read_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>

#include "codecs/src/debug_escape.h"
#include "codecs/src/link_chain.h"
#include "codecs/src/os_error_text.h"
#include "codecs/src/other_writers.h"
#include "codecs/src/scoped_fd.h"

namespace qel {
namespace {

std::string limit_text(const ReadBound& bound) {
  return " is larger than the limit of " + std::to_string(bound.max_bytes) + " bytes";
}

// The bytes, or why not: `over_bound_name` and the limit when the read stopped past the bound.
BoundedRead refuse_past_bound(tl::expected<std::string, std::error_code> read,
                              std::string_view over_bound_name, const ReadBound& bound) {
  if (read) return std::move(*read);
  ReadFailure failure{std::nullopt, read.error(), std::nullopt};
  if (read.error() == std::errc::file_too_large) {
    failure.over_bound = std::string(over_bound_name) + limit_text(bound);
  }
  return tl::unexpected(std::move(failure));
}

// Why a node of the user's settings or credentials is not the user's own, or nothing when it
// is: the effective user or root owns it.
std::optional<std::string> why_not_users(const struct stat& node) {
  if (node.st_uid != ::geteuid() && node.st_uid != 0) {
    return "is owned by another user (uid " + std::to_string(node.st_uid) + ")";
  }
  return std::nullopt;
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

BoundedRead read_own_file(const std::string& path, const ReadBound& bound, std::string_view name) {
  const auto system_failure = [](std::error_code error) {
    return tl::unexpected(ReadFailure{std::nullopt, error, std::nullopt});
  };
  const auto refuse = [&](const std::string& why, bool is_not_regular = false) {
    return tl::unexpected(ReadFailure{std::nullopt, system_error_of(EACCES),
                                      escape_control_characters(name) + " " + why + ": not read",
                                      is_not_regular});
  };
  auto start = open_place(AT_FDCWD, path);
  if (!start) return system_failure(start.error());
  auto end = follow_links(std::move(*start), LinkOwners::Own);
  if (!end) return system_failure(end.error());
  if (end->at_foreign_link) {
    return refuse("is a link owned by another user (uid " + std::to_string(end->node->st_uid) +
                  ")");
  }
  if (!end->into_system && !end->node) return system_failure(system_error_of(ENOENT));
  // Opened once, by its name in the directory where the walk ended, and judged by what was
  // opened: a node swapped in after the walk is judged itself. Non-blocking, so that a FIFO
  // opens without a writer, and never through a link the walk did not judge (the system's own
  // links in /proc are the system's to follow).
  const int flags =
      O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | (end->into_system ? 0 : O_NOFOLLOW);
  const ScopedFd file(::openat(end->place.directory.get(), end->place.name.c_str(), flags));
  if (file.get() < 0) {
    if (errno == ELOOP && !end->into_system) return refuse("changed while it was opened");
    return system_failure(last_system_error());
  }
  struct stat node {};
  if (::fstat(file.get(), &node) != 0) return system_failure(last_system_error());
  // Another user's node is theirs whatever its kind; the user's own must be a regular file that
  // no one else may write.
  if (auto why = why_not_users(node)) return refuse(*why);
  if (!S_ISREG(node.st_mode)) return refuse("is not a regular file", true);
  if (auto why = why_others_may_write(file.get(), node)) return refuse(*why);
  const std::string over_bound_name = std::string(bound.what) + " " + debug_string(name);
  if (static_cast<std::uintmax_t>(node.st_size) > bound.max_bytes) {
    return tl::unexpected(
        ReadFailure{over_bound_name + limit_text(bound), system_error_of(EFBIG), std::nullopt});
  }
  return refuse_past_bound(read_all_from(file.get(), bound.max_bytes), over_bound_name, bound);
}

BoundedRead read_stdin_within(const ReadBound& bound) {
  return refuse_past_bound(read_all_from(STDIN_FILENO, bound.max_bytes), "standard input", bound);
}

std::string stdin_over_bound_message(const ReadBound& bound) {
  return "standard input" + limit_text(bound);
}

}  // namespace qel
