#include "codecs/src/write_file.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <optional>
#include <random>
#include <utility>

#include "codecs/src/link_chain.h"
#include "codecs/src/os_error_text.h"
#include "codecs/src/scoped_fd.h"

namespace qel {
namespace {

// The words of the writer's own refusals.
class WriteRefusalCategory : public std::error_category {
 public:
  const char* name() const noexcept override { return "qel.write"; }
  std::string message(int refusal) const override {
    switch (static_cast<WriteRefusal>(refusal)) {
      case WriteRefusal::Device:
        return "a device is never replaced by a secret";
    }
    return "the write was refused";
  }
};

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
      return last_system_error();
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return {};
}

// The descriptor of standard output or standard error when `node` is the same file (device and
// inode) and that descriptor takes writes; -1 otherwise.
int standard_stream_of(const struct stat& node) {
  for (const int fd : {STDOUT_FILENO, STDERR_FILENO}) {
    struct stat stream {};
    if (::fstat(fd, &stream) != 0) continue;
    if (stream.st_dev != node.st_dev || stream.st_ino != node.st_ino) continue;
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0 && (flags & O_ACCMODE) != O_RDONLY) return fd;
  }
  return -1;
}

// Whether `node` is the null device, which takes every byte and keeps none.
bool is_null_device(const struct stat& node) {
  return S_ISCHR(node.st_mode) && node.st_rdev == makedev(1, 3);
}

// Writes the bytes into `fd`; a regular file is flushed to disk (a pipe or a terminal refuses
// fsync).
std::error_code write_and_flush(int fd, std::string_view bytes, const struct stat& node) {
  std::error_code error = write_all(fd, bytes);
  if (!error && S_ISREG(node.st_mode) && ::fsync(fd) != 0) error = last_system_error();
  return error;
}

// Opens the node judged at `place` as it is (no creation) and writes the bytes into it: a
// device, a FIFO, or what a link into /proc or /dev leads to. It is opened by its name in its
// opened directory, so that no name on the way is looked up again, and never through a link put
// at that name since (O_NOFOLLOW), unless the name is one of the system's own links in /proc
// (`follow`). A node other than `judged` (when one was), put at the name meanwhile, is not
// written: EAGAIN, the name changed hands while it was judged. When the node is the open file of
// standard output or standard error, the bytes go through that descriptor at its offset
// instead, so that they keep their order with what the run prints there and an appending
// redirection appends; otherwise a regular file is emptied first.
std::error_code write_in_place(const Place& place, const std::optional<struct stat>& judged,
                               bool follow, std::string_view bytes) {
  ScopedFd fd(::openat(place.directory.get(), place.name.c_str(),
                       O_WRONLY | O_NOCTTY | O_CLOEXEC | (follow ? 0 : O_NOFOLLOW)));
  if (fd.get() < 0) return last_system_error();
  struct stat opened {};
  if (::fstat(fd.get(), &opened) != 0) return last_system_error();
  if (judged && (opened.st_dev != judged->st_dev || opened.st_ino != judged->st_ino)) {
    return system_error_of(EAGAIN);
  }
  if (const int stream = standard_stream_of(opened); stream >= 0) {
    return write_and_flush(stream, bytes, opened);
  }
  if (S_ISREG(opened.st_mode) && ::ftruncate(fd.get(), 0) != 0) return last_system_error();
  std::error_code error = write_and_flush(fd.get(), bytes, opened);
  if (fd.close() != 0 && !error) error = last_system_error();
  return error;
}

// Moves the written file `temporary` to `target`, both names in `directory`; with `only_new`,
// never over anything that is there.
std::error_code move_into_place(int directory, const std::string& temporary,
                                const std::string& target, bool only_new) {
  if (!only_new) {
    return ::renameat(directory, temporary.c_str(), directory, target.c_str()) == 0
               ? std::error_code()
               : last_system_error();
  }
  if (::renameat2(directory, temporary.c_str(), directory, target.c_str(), RENAME_NOREPLACE) ==
      0) {
    return {};
  }
  if (errno != EINVAL && errno != ENOSYS) return last_system_error();
  // A file system without the exclusive rename: a hard link fails as well on a taken name.
  if (::linkat(directory, temporary.c_str(), directory, target.c_str(), 0) != 0) {
    return last_system_error();
  }
  ::unlinkat(directory, temporary.c_str(), 0);
  return {};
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

// Makes the new name in `directory` last as the new file's bytes do: the directory is flushed to
// disk after the rename. A directory that this user may not read (mode -wx) cannot be opened
// for that and is left to the file system, as is one whose file system has no such flush.
std::error_code sync_directory(int directory) {
  const ScopedFd readable(::openat(directory, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (readable.get() < 0) return errno == EACCES ? std::error_code() : last_system_error();
  if (::fsync(readable.get()) != 0 && errno != EINVAL) return last_system_error();
  return {};
}

// Writes the bytes beside `place` and renames the new file over it. `keep_mode`: the mode of the
// regular file that is replaced, when it passes on.
std::error_code replace(const Place& place, std::string_view bytes, const ReplaceOptions& options,
                        std::optional<mode_t> keep_mode) {
  // Both names are taken in the opened directory, never as whole paths: the new file's longer
  // name cannot make a path longer than the system takes, and with the temporary name cut to
  // the name limit, every path the system accepts can be written.
  const int directory = place.directory.get();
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
    temporary = temporary_name(place.name, limit);
    fd = ::openat(directory, temporary.c_str(),
                  O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode);
    if (fd < 0 && errno != EEXIST) return last_system_error();
  }
  if (fd < 0) return last_system_error();

  // A kept mode is set whole, past the umask, before the first byte is written.
  std::error_code error;
  if (keep_mode && ::fchmod(fd, mode) != 0) error = last_system_error();
  if (!error) error = write_all(fd, bytes);
  if (!error && ::fsync(fd) != 0) error = last_system_error();
  if (::close(fd) != 0 && !error) error = last_system_error();
  if (!error) error = move_into_place(directory, temporary, place.name, options.only_new);
  if (error) {
    ::unlinkat(directory, temporary.c_str(), 0);
    return error;
  }
  return sync_directory(directory);
}

// Where the symbolic link at a path leads.
struct LinkTarget {
  LinkEnd end;  // where its chain ends (see follow_links)
  // What stands there: `end.node`, or, where the chain stops at one of the system's own links
  // in /proc, what that link leads to. None when nothing does (a dangling link), or when the
  // chain stops at a link that the walk may not follow.
  std::optional<struct stat> node;
};

// Judges where the link at `place` leads, following only the links that `owners` allows, and
// opens nothing that could act: its chain is walked from opened directories, and at its end the
// node is looked at itself, or, where the system's own links in /proc lead on, through a
// descriptor that opens nothing (O_PATH), so no FIFO wakes and no device acts. A chain that
// ends at a link that the walk may not follow is not looked at further.
tl::expected<LinkTarget, std::error_code> judge_link(const Place& place, LinkOwners owners) {
  // The walk keeps where the chain ends, so it starts from a second descriptor of the directory.
  ScopedFd directory(::fcntl(place.directory.get(), F_DUPFD_CLOEXEC, 0));
  if (directory.get() < 0) return tl::unexpected(last_system_error());
  auto end = follow_links(Place{std::move(directory), place.name}, owners);
  if (!end) return tl::unexpected(end.error());
  LinkTarget target{std::move(*end), std::nullopt};
  if (target.end.at_foreign_link) return target;
  target.node = target.end.node;
  // Inside /proc and /dev, what is there, and why a name cannot be looked at, is the system's
  // to say.
  if (target.end.into_system && (!target.node || S_ISLNK(target.node->st_mode))) {
    const ScopedFd opened(::openat(target.end.place.directory.get(),
                                   target.end.place.name.c_str(), O_PATH | O_CLOEXEC));
    struct stat node {};
    if (opened.get() < 0 || ::fstat(opened.get(), &node) != 0) {
      if (errno != ENOENT) return tl::unexpected(last_system_error());
      target.node.reset();
    } else {
      target.node = node;
    }
  }
  return target;
}

// EACCES where `node` (not a directory), found in the opened `directory`, is one that another
// user may have planted in a folder that anyone writes (see is_trusted_in): the system refuses
// an open that may create a file there so, and a write takes such a node no other way either.
std::error_code refuse_planted(int directory, const struct stat& node) {
  if (S_ISDIR(node.st_mode)) return {};
  struct stat folder {};
  if (::fstat(directory, &folder) != 0) return last_system_error();
  return is_trusted_in(node, folder) ? std::error_code() : system_error_of(EACCES);
}

// EACCES where a chain ends at a link that is not followed, or at a node, that another user
// may have planted in a folder that anyone writes (see refuse_planted). The system's own link
// in /proc where a chain stops is not judged so: what it leads to was opened by someone already.
std::error_code refuse_planted_end(const LinkEnd& end) {
  if (!end.node || (S_ISLNK(end.node->st_mode) && !end.at_foreign_link)) return {};
  return refuse_planted(end.place.directory.get(), *end.node);
}

// Whether `node` is a device: a character or a block special file.
bool is_device(const struct stat& node) {
  return S_ISCHR(node.st_mode) || S_ISBLK(node.st_mode);
}

// Writes a secret at `place`, where `at` (not a directory) stands and the rule of every write
// has let it through: only into a new private file, into standard output's or error's own
// descriptor when that is where the path leads, or nowhere when it leads to the null device.
// Nothing at the path, or at a link's end, is ever opened, so no FIFO or device can take the
// bytes or hold the run; the links of another user are never followed; a device is never
// replaced.
std::error_code write_secret(const Place& place, std::string_view bytes,
                             const ReplaceOptions& options, const struct stat& at) {
  std::optional<struct stat> end = at;
  std::optional<LinkTarget> link;
  if (S_ISLNK(at.st_mode)) {
    auto judged = judge_link(place, LinkOwners::Own);
    if (!judged) return judged.error();
    // What every write refuses comes first: a secret only adds refusals of its own.
    if (const std::error_code refused = refuse_planted_end(judged->end)) return refused;
    link = std::move(*judged);
    end = link->node;
  }
  if (end) {
    if (const int stream = standard_stream_of(*end); stream >= 0) {
      return write_and_flush(stream, bytes, *end);
    }
    // The null device keeps nothing: the secret is written nowhere, as asked.
    if (is_null_device(*end)) return {};
    // Another terminal, a disk, a node that acts when it is opened: left as it is.
    if (is_device(*end)) return make_error_code(WriteRefusal::Device);
    // The user's own link to a regular file (a token kept with the user's other settings): that
    // file is replaced in its own directory, and the link stays. Inside /proc and /dev the place
    // is the system's name, not the file's.
    if (link && !link->end.into_system && S_ISREG(end->st_mode)) {
      return replace(link->end.place, bytes, options, std::nullopt);
    }
  }
  // Anything else could hand the secret to someone else or hold the run (a FIFO, a socket, what
  // a link leads to through /proc or another user's link) or is no file to write (a directory,
  // nothing at a link's end): a new file takes the place of the node at the path.
  return replace(place, bytes, options, std::nullopt);
}

// Writes through the symbolic link at `place`: the regular file it leads to is replaced, or the
// file a dangling link names created; anything else is written in place. A link or a node at
// the chain's end that another user planted in a folder that anyone writes is refused, as the
// system refuses it.
std::error_code write_at_link(const Place& place, std::string_view bytes,
                              const ReplaceOptions& options) {
  const auto link = judge_link(place, LinkOwners::Any);
  if (!link) return link.error();
  if (const std::error_code refused = refuse_planted_end(link->end)) return refused;
  const std::optional<struct stat>& end = link->node;
  if (end) {
    if (const int stream = standard_stream_of(*end); stream >= 0) {
      return write_and_flush(stream, bytes, *end);
    }
    if (S_ISDIR(end->st_mode)) return system_error_of(EISDIR);
  }
  // Nothing in /proc or /dev is ever replaced, nor a device or a FIFO anywhere. The chain's end
  // is opened where it was judged; a link there is one of the system's own in /proc.
  if (link->end.into_system || (end && !S_ISREG(end->st_mode))) {
    const bool at_system_link = link->end.node && S_ISLNK(link->end.node->st_mode);
    return write_in_place(link->end.place, end, at_system_link || !link->end.node, bytes);
  }
  // A regular file, or nothing yet: the link's target is replaced or created.
  return replace(link->end.place, bytes, options,
                 end ? std::optional<mode_t>(end->st_mode) : std::nullopt);
}

tl::expected<void, std::error_code> done(std::error_code error) {
  if (error) return tl::unexpected(error);
  return {};
}

}  // namespace

std::error_code make_error_code(WriteRefusal refusal) {
  static const WriteRefusalCategory category;
  return {static_cast<int>(refusal), category};
}

tl::expected<void, std::error_code> write_whole_file(const std::string& path,
                                                     std::string_view bytes,
                                                     const ReplaceOptions& options) {
  // The path is looked up once: its directory is opened, and what stands at its name there is
  // looked at through a descriptor that opens nothing. What is judged from here on is what is
  // written.
  const auto place = open_place(AT_FDCWD, path);
  if (!place) return tl::unexpected(place.error());
  struct stat at {};
  {
    const ScopedFd node(
        ::openat(place->directory.get(), place->name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    if (node.get() < 0 || ::fstat(node.get(), &at) != 0) {
      if (errno != ENOENT) return tl::unexpected(last_system_error());
      return done(replace(*place, bytes, options, std::nullopt));
    }
  }
  if (options.only_new) return tl::unexpected(system_error_of(EEXIST));
  if (S_ISDIR(at.st_mode)) return tl::unexpected(system_error_of(EISDIR));
  // The rule of every write, a secret's included: a node that another user may have planted in
  // a folder that anyone writes is not taken (a link is judged as its chain is walked).
  if (!S_ISLNK(at.st_mode)) {
    if (const std::error_code refused = refuse_planted(place->directory.get(), at)) {
      return tl::unexpected(refused);
    }
  }
  if (!options.keep_existing) return done(write_secret(*place, bytes, options, at));
  if (S_ISLNK(at.st_mode)) return done(write_at_link(*place, bytes, options));
  if (S_ISREG(at.st_mode)) {
    // The file that standard output or standard error is redirected to: renaming a new file
    // over it would leave what the run prints after it in the unlinked old one.
    if (const int stream = standard_stream_of(at); stream >= 0) {
      return done(write_and_flush(stream, bytes, at));
    }
    return done(replace(*place, bytes, options, at.st_mode));
  }
  // A device, a FIFO or a socket, opened where it was judged.
  return done(write_in_place(*place, at, false, bytes));
}

}  // namespace qel
