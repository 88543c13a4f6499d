#include "codecs/src/new_file.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <random>
#include <utility>

#include "codecs/src/os_error_text.h"
#include "codecs/src/temporary_names.h"

namespace qel {
namespace {

// Eight random hex digits for the name of a new file.
std::string random_suffix() {
  static constexpr char k_name_digits[] = "0123456789abcdef";
  std::random_device random;
  std::string out;
  for (int i = 0; i < 8; ++i) out += k_name_digits[random() % 16];
  return out;
}

// The longest file name that the open `directory` takes.
std::size_t name_limit(int directory) {
  const long limit = ::fpathconf(directory, _PC_NAME_MAX);
  return limit > 0 ? static_cast<std::size_t>(limit) : NAME_MAX;
}

// A hidden name beside `base` for the new file: ".{base}.{8 hex digits}.tmp", the base cut short
// where the whole would pass the system's name limit.
std::string temporary_name(const std::string& base, std::size_t limit) {
  const std::string suffix = "." + random_suffix() + ".tmp";
  const std::size_t room = limit > suffix.size() + 1 ? limit - suffix.size() - 1 : 0;
  return "." + base.substr(0, room) + suffix;
}

// Whether a file without a name (O_TMPFILE) can be given one here: root links it by its
// descriptor (AT_EMPTY_PATH), anyone else through /proc/self/fd.
bool can_name_unnamed_files() {
  return ::geteuid() == 0 || ::access("/proc/self/fd", X_OK) == 0;
}

}  // namespace

std::error_code write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return last_system_error();
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return {};
}


std::error_code sync_directory(int directory) {
  const ScopedFd readable(::openat(directory, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (readable.get() < 0) return errno == EACCES ? std::error_code() : last_system_error();
  if (::fsync(readable.get()) != 0 && errno != EINVAL) return last_system_error();
  return {};
}


std::error_code NewFile::make(int directory, const std::string& base, mode_t mode) {
  directory_ = ScopedFd(::fcntl(directory, F_DUPFD_CLOEXEC, 0));
  if (directory_.get() < 0) return last_system_error();
  limit_ = name_limit(directory_.get());
  if (can_name_unnamed_files()) {
    const int fd = ::openat(directory_.get(), ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
    if (fd >= 0) {
      fd_ = ScopedFd(fd);
      return {};
    }
    // A file system that makes no such files (EOPNOTSUPP; EISDIR on an older kernel) gets a
    // hidden name; any other error is the folder's answer.
    if (errno != EOPNOTSUPP && errno != EISDIR) return last_system_error();
  }
  // The file is created exclusively and never through a link, so no file planted in advance
  // is ever written; a name that is taken already is tried again with other random digits, a
  // bounded number of times.
  for (int attempt = 0; attempt < 16; ++attempt) {
    std::string name = temporary_name(base, limit_);
    NamingStep step;
    const int fd = ::openat(directory_.get(), name.c_str(),
                            O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return last_system_error();
    }
    fd_ = ScopedFd(fd);
    name_ = std::move(name);
    slot_ = step.record(directory_.get(), name_);
    if (slot_ < 0) {
      ::unlinkat(directory_.get(), name_.c_str(), 0);
      name_.clear();
      fd_.close();
      return system_error_of(EMFILE);
    }
    return {};
  }
  return system_error_of(EEXIST);
}

std::error_code NewFile::fill(std::string_view bytes, std::optional<mode_t> exact_mode) {
  if (exact_mode && ::fchmod(fd_.get(), *exact_mode) != 0) return last_system_error();
  // Whatever an earlier try left is gone first.
  if (::ftruncate(fd_.get(), 0) != 0 || ::lseek(fd_.get(), 0, SEEK_SET) != 0) {
    return last_system_error();
  }
  if (const std::error_code error = write_all(fd_.get(), bytes)) return error;
  if (::fsync(fd_.get()) != 0) return last_system_error();
  return {};
}

std::error_code NewFile::take_name(const std::string& target, bool nothing_there) {
  // Given up once it has its name: the file is closed, and takes no other.
  if (has_taken_name_) return system_error_of(EALREADY);
  if (name_.empty() && nothing_there) {
    // A link never replaces anything.
    if (const std::error_code error = link_unnamed(target)) return error;
    has_taken_name_ = true;
    return give_up();
  }
  if (name_.empty()) {
    // A file without a name cannot be renamed over another: it gets a hidden one first,
    // recorded like any other.
    if (const std::error_code error = name_hidden(target)) return error;
  }
  if (nothing_there) {
    if (::renameat2(directory_.get(), name_.c_str(), directory_.get(), target.c_str(),
                    RENAME_NOREPLACE) != 0) {
      if (errno != EINVAL && errno != ENOSYS) return last_system_error();
      // A file system without the exclusive rename: a hard link fails as well on a taken
      // name.
      if (::linkat(directory_.get(), name_.c_str(), directory_.get(), target.c_str(), 0) !=
          0) {
        return last_system_error();
      }
    }
  } else if (::renameat(directory_.get(), name_.c_str(), directory_.get(), target.c_str()) !=
             0) {
    return last_system_error();
  }
  has_taken_name_ = true;
  return give_up();
}

bool NewFile::is_at_hidden_name() const {
  if (name_.empty() || fd_.get() < 0) return false;
  struct stat at {}, file {};
  return ::fstatat(directory_.get(), name_.c_str(), &at, AT_SYMLINK_NOFOLLOW) == 0 &&
         ::fstat(fd_.get(), &file) == 0 && at.st_dev == file.st_dev && at.st_ino == file.st_ino;
}

void NewFile::keep_hidden() {
  if (fd_.get() >= 0) fd_.close();
  if (slot_ >= 0) {
    NamingStep step;
    step.unrecord(slot_);
    slot_ = -1;
  }
  name_.clear();
}

void NewFile::discard() {
  if (fd_.get() >= 0) fd_.close();
  if (slot_ >= 0) {
    NamingStep step;
    ::unlinkat(directory_.get(), name_.c_str(), 0);
    step.unrecord(slot_);
    slot_ = -1;
  }
}

std::error_code NewFile::link_unnamed(const std::string& target) {
  if (::linkat(fd_.get(), "", directory_.get(), target.c_str(), AT_EMPTY_PATH) == 0) return {};
  if (errno != ENOENT && errno != EPERM) return last_system_error();
  const std::string self = "/proc/self/fd/" + std::to_string(fd_.get());
  if (::linkat(AT_FDCWD, self.c_str(), directory_.get(), target.c_str(), AT_SYMLINK_FOLLOW) ==
      0) {
    return {};
  }
  return last_system_error();
}

std::error_code NewFile::name_hidden(const std::string& base) {
  for (int attempt = 0; attempt < 16; ++attempt) {
    std::string name = temporary_name(base, limit_);
    NamingStep step;
    if (const std::error_code error = link_unnamed(name)) {
      if (error == std::errc::file_exists) continue;
      return error;
    }
    slot_ = step.record(directory_.get(), name);
    name_ = std::move(name);
    if (slot_ < 0) {
      ::unlinkat(directory_.get(), name_.c_str(), 0);
      name_.clear();
      return system_error_of(EMFILE);
    }
    return {};
  }
  return system_error_of(EEXIST);
}

std::error_code NewFile::give_up() {
  const int closed = fd_.close();
  const int error = errno;
  if (slot_ >= 0) {
    NamingStep step;
    // A link made where no rename could be leaves the hidden name to remove.
    ::unlinkat(directory_.get(), name_.c_str(), 0);
    step.unrecord(slot_);
    slot_ = -1;
  }
  name_.clear();
  return closed == 0 ? std::error_code() : system_error_of(error);
}

tl::expected<std::string, std::error_code> NewFile::take_fresh_name(std::string_view stem,
                                                                    std::string_view extension) {
  if (has_taken_name_) return tl::unexpected(system_error_of(EALREADY));
  for (int attempt = 0; attempt < 16; ++attempt) {
    std::string name = std::string(stem) + "." + random_suffix() + std::string(extension);
    std::error_code error = take_name(name, true);
    // The name is what counts: the bytes were flushed before, whatever closing the file says.
    if (!error || has_taken_name_) return name;
    if (error != std::errc::file_exists) return tl::unexpected(error);
  }
  return tl::unexpected(system_error_of(EEXIST));
}

}  // namespace qel
