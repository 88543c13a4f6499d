#include "codecs/src/write_file.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <filesystem>
#include <optional>
#include <random>

namespace qel {
namespace {

namespace fs = std::filesystem;

std::error_code last_error() { return {errno, std::system_category()}; }

std::error_code error_of(int code) { return {code, std::system_category()}; }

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

bool is_system_path(const fs::path& path) {
  const std::string text = path.string();
  for (const std::string root : {"/proc", "/dev"}) {
    if (text == root || text.starts_with(root + "/")) return true;
  }
  return false;
}

// Whether the chain of symbolic links that starts at `path` passes through /proc or /dev, the
// directories of each step resolved (so /dev/fd/1 and a link to /dev both count). A chain
// longer than the system follows counts too: opening it fails with the system's error.
bool leads_into_system(const std::string& path) {
  constexpr int k_max_links = 40;
  fs::path current(path);
  for (int link = 0; link <= k_max_links; ++link) {
    std::error_code error;
    const fs::path parent = current.has_parent_path() ? current.parent_path() : fs::path(".");
    const fs::path directory = fs::canonical(parent, error);
    if (error) return false;
    current = directory / current.filename();
    if (is_system_path(current)) return true;
    struct stat status {};
    if (::lstat(current.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) return false;
    const fs::path next = fs::read_symlink(current, error);
    if (error) return false;
    current = next.is_absolute() ? next : directory / next;
  }
  return true;
}

// Where the chain of symbolic links that starts at `path` ends: the file it leads to, or the
// name that a dangling link would make.
fs::path end_of_links(const std::string& path, std::error_code& error) {
  constexpr int k_max_links = 40;
  fs::path current = fs::absolute(path, error);
  for (int link = 0; link <= k_max_links && !error; ++link) {
    struct stat status {};
    if (::lstat(current.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) return current;
    const fs::path next = fs::read_symlink(current, error);
    current = next.is_absolute() ? next : current.parent_path() / next;
  }
  if (!error) error = error_of(ELOOP);
  return current;
}

// The descriptor of standard output or standard error when `opened` is the same open file
// (device and inode) and that descriptor takes writes; -1 otherwise.
int standard_stream_of(const struct stat& opened) {
  for (const int fd : {STDOUT_FILENO, STDERR_FILENO}) {
    struct stat stream {};
    if (::fstat(fd, &stream) != 0) continue;
    if (stream.st_dev != opened.st_dev || stream.st_ino != opened.st_ino) continue;
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0 && (flags & O_ACCMODE) != O_RDONLY) return fd;
  }
  return -1;
}

// Writes the bytes into `fd`; a regular file is flushed to disk (a pipe or a terminal refuses
// fsync).
std::error_code write_and_flush(int fd, std::string_view bytes, const struct stat& opened) {
  std::error_code error = write_all(fd, bytes);
  if (!error && S_ISREG(opened.st_mode) && ::fsync(fd) != 0) error = last_error();
  return error;
}

// Opens what is at `path` as it is (no creation) and writes the bytes into it: a device, a FIFO,
// or what a link into /proc or /dev leads to. When that is the open file of standard output or
// standard error, the bytes go through that descriptor at its offset instead, so that they keep
// their order with what the run prints there and an appending redirection appends; otherwise a
// regular file is emptied first.
std::error_code write_in_place(const std::string& path, std::string_view bytes, int flags) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC | flags);
  if (fd < 0) return last_error();
  std::error_code error;
  struct stat opened {};
  if (::fstat(fd, &opened) != 0) {
    error = last_error();
  } else if (const int stream = standard_stream_of(opened); stream >= 0) {
    error = write_and_flush(stream, bytes, opened);
  } else if (S_ISREG(opened.st_mode) && ::ftruncate(fd, 0) != 0) {
    error = last_error();
  } else {
    error = write_and_flush(fd, bytes, opened);
  }
  if (::close(fd) != 0 && !error) error = last_error();
  return error;
}

// Moves the written file to `target`; with `only_new`, never over anything that is there.
std::error_code move_into_place(const std::string& temporary, const std::string& target,
                                bool only_new) {
  if (!only_new) {
    return ::rename(temporary.c_str(), target.c_str()) == 0 ? std::error_code() : last_error();
  }
  if (::renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) {
    return {};
  }
  if (errno != EINVAL && errno != ENOSYS) return last_error();
  // A file system without the exclusive rename: a hard link fails as well on a taken name.
  if (::link(temporary.c_str(), target.c_str()) != 0) return last_error();
  ::unlink(temporary.c_str());
  return {};
}

// The longest file name that `directory` takes.
std::size_t name_limit(const fs::path& directory) {
  const long limit = ::pathconf(directory.c_str(), _PC_NAME_MAX);
  return limit > 0 ? static_cast<std::size_t>(limit) : NAME_MAX;
}

// A hidden name beside `base` for the new file: ".{base}.{8 hex digits}.tmp", the base cut short
// where the whole would pass the system's name limit, so that every name the system allows can
// be written.
std::string temporary_name(const std::string& base, std::size_t limit) {
  const std::string suffix = "." + random_suffix() + ".tmp";
  const std::size_t room = limit > suffix.size() + 1 ? limit - suffix.size() - 1 : 0;
  return "." + base.substr(0, room) + suffix;
}

// Writes the bytes beside `target` and renames the new file over it. `keep_mode`: the mode of
// the regular file that is replaced, when it passes on.
std::error_code replace(const fs::path& target, std::string_view bytes,
                        const ReplaceOptions& options, std::optional<mode_t> keep_mode) {
  const fs::path directory = target.has_parent_path() ? target.parent_path() : fs::path(".");
  const std::string base = target.filename().string();
  const std::size_t limit = name_limit(directory);
  // Permission bits only: a setuid or setgid bit never passes to new content.
  const mode_t mode = keep_mode ? (*keep_mode & 0777) : options.new_file_mode;

  // The new file is created exclusively and never through a link, so no file planted in advance
  // is ever written; a name that is taken already is tried again with other random digits, a
  // bounded number of times. It is created with its final permissions (the umask can only
  // narrow them), never wider for a moment.
  std::string temporary;
  int fd = -1;
  for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
    temporary = (directory / temporary_name(base, limit)).string();
    fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode);
    if (fd < 0 && errno != EEXIST) return last_error();
  }
  if (fd < 0) return last_error();

  // A kept mode is set whole, past the umask, before the first byte is written.
  std::error_code error;
  if (keep_mode && ::fchmod(fd, mode) != 0) error = last_error();
  if (!error) error = write_all(fd, bytes);
  if (!error && ::fsync(fd) != 0) error = last_error();
  if (::close(fd) != 0 && !error) error = last_error();
  if (!error) error = move_into_place(temporary, target.string(), options.only_new);
  if (error) ::unlink(temporary.c_str());
  return error;
}

tl::expected<void, std::error_code> done(std::error_code error) {
  if (error) return tl::unexpected(error);
  return {};
}

}  // namespace

tl::expected<void, std::error_code> write_whole_file(const std::string& path,
                                                     std::string_view bytes,
                                                     const ReplaceOptions& options) {
  struct stat at {};
  if (::lstat(path.c_str(), &at) != 0) {
    if (errno != ENOENT) return tl::unexpected(last_error());
    return done(replace(path, bytes, options, std::nullopt));
  }
  if (options.only_new) return tl::unexpected(error_of(EEXIST));
  if (S_ISDIR(at.st_mode)) return tl::unexpected(error_of(EISDIR));
  if (S_ISREG(at.st_mode)) {
    return done(replace(path, bytes, options,
                        options.keep_existing ? std::optional<mode_t>(at.st_mode) : std::nullopt));
  }
  // A device, a FIFO or a socket; O_NOFOLLOW: no link put in its place since.
  if (!S_ISLNK(at.st_mode)) return done(write_in_place(path, bytes, O_NOFOLLOW));

  if (leads_into_system(path)) return done(write_in_place(path, bytes, 0));
  // A secret never goes through a link anywhere else: a planted link to a FIFO, a socket or a
  // device would hand it to whoever is at the other end.
  if (!options.keep_existing) return done(replace(path, bytes, options, std::nullopt));
  struct stat end {};
  const bool reaches = ::stat(path.c_str(), &end) == 0;
  if (!reaches && errno != ENOENT) return tl::unexpected(last_error());
  if (reaches && !S_ISREG(end.st_mode) && !S_ISDIR(end.st_mode)) {
    return done(write_in_place(path, bytes, 0));
  }
  // Leads to a regular file, a directory or nothing.
  if (reaches && S_ISDIR(end.st_mode)) return tl::unexpected(error_of(EISDIR));
  std::error_code error;
  const fs::path target = end_of_links(path, error);
  if (error) return tl::unexpected(error);
  return done(replace(target, bytes, options,
                      reaches ? std::optional<mode_t>(end.st_mode) : std::nullopt));
}

}  // namespace qel
