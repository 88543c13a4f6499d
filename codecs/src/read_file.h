#pragma once

// Reading files whole, for every layer: the system's error as it is, and no judgement of what
// the file is (directories, pipes and devices are opened like files; readers that must refuse
// them check first, see the careful reader of the command line). Every read has a bound from
// the table in input_bounds.h: a pipe or a device never ends, and a read stops one byte past the
// bound. Readers go through read_within, which refuses input past its bound with one wording.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <tl/expected.hpp>

#include "codecs/src/input_bounds.h"

namespace qel {

// A file opened read-only, closed when the value goes away.
class ReadOnlyFile {
 public:
  // How the opening waits.
  enum class Wait {
    Blocking,     // a pipe is read as its writer writes (a key handed over by the shell)
    NonBlocking,  // never waits on a pipe: for readers that only accept regular files
  };
  // Opens `path` (no creation, no truncation): the file or the system's error.
  static tl::expected<ReadOnlyFile, std::error_code> open(const std::string& path,
                                                          Wait wait = Wait::Blocking);
  ReadOnlyFile(ReadOnlyFile&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  ReadOnlyFile& operator=(ReadOnlyFile&&) = delete;
  ~ReadOnlyFile();

  // The descriptor, for status queries.
  int fd() const { return fd_; }
  // Everything from the current position to the end, or the system's error; more than
  // `max_bytes` bytes is the error EFBIG, found after reading at most `max_bytes` + 1 bytes.
  tl::expected<std::string, std::error_code> read_all(std::size_t max_bytes) const;

 private:
  explicit ReadOnlyFile(int fd) : fd_(fd) {}
  int fd_;
};

// Everything from `fd` to its end, as ReadOnlyFile::read_all reads it (standard input).
tl::expected<std::string, std::error_code> read_all_from(int fd, std::size_t max_bytes);

// The whole file at `path`, or the system's error of opening or reading it (EFBIG past
// `max_bytes`).
tl::expected<std::string, std::error_code> read_whole_file(const std::string& path,
                                                           std::size_t max_bytes);

// Why a read within a bound gave no bytes: the input holds more than the bound allows, or the
// system failed to open or read it.
struct ReadFailure {
  // The bound's one message when the input went past it: `{what} "{name}" is larger than the
  // limit of {max_bytes} bytes`, or "standard input is larger than the limit of {max_bytes}
  // bytes". Nothing for a failure of the system.
  std::optional<std::string> over_bound;
  std::error_code os_error;  // the system's error, EFBIG past the bound; for the caller to word
  // A file of the user's own (read_own_file) that is there and was not taken, the whole
  // message: "{name} is owned by another user (uid 65534): not read" and its kin. Nothing for a
  // failure of the system or the bound.
  std::optional<std::string> refused;
  // It was not taken because it is no regular file (a directory, a FIFO, a device): a reader
  // that takes such a node for a missing file may, as it does an unreadable one.
  bool is_not_regular = false;

  bool is_over_bound() const { return over_bound.has_value(); }
  bool is_refused() const { return refused.has_value(); }
};

// The bytes of a read within a bound, or why not.
using BoundedRead = tl::expected<std::string, ReadFailure>;

// The whole file at `path` within `bound`, refused as `{what} "{name}" is larger than the limit
// of {max_bytes} bytes` (the name quoted and escaped).
BoundedRead read_within(const std::string& path, const ReadBound& bound, std::string_view name);
// The rest of `file` within `bound`, refused like a file read by its path.
BoundedRead read_within(const ReadOnlyFile& file, const ReadBound& bound, std::string_view name);
// A file that holds the user's settings or credentials (cli_config.toml, the token request's
// config.toml, access.token), trusted for its owner and mode, never for the folder it lies in:
// whoever may write it chooses the server that gets the user's bearer token. It is read only
// when the effective user or root owns it, and nobody else may write it, as the kernel judges a
// write (why_others_may_write, other_writers.h): not others, no entry of its ACL, and its group
// only when that group holds its owner alone. A symbolic link on the way is followed only when
// the effective user or root owns it (and the system's rule for a folder anyone writes allows
// it, see link_chain.h). The node that is judged is the node that is read: it is opened once,
// without waiting for a FIFO's writer, and its descriptor is judged (the owner, the kind, the
// mode and ACL, the size within `bound`) before a byte is read. A node that is there and not taken is `refused`, named `name`; a missing or
// unreadable one is the system's error.
BoundedRead read_own_file(const std::string& path, const ReadBound& bound, std::string_view name);
// All of standard input within `bound`, refused as stdin_over_bound_message words it.
BoundedRead read_stdin_within(const ReadBound& bound);

// "standard input is larger than the limit of {max_bytes} bytes": the one refusal of standard
// input, whole or one line of it, past its bound.
std::string stdin_over_bound_message(const ReadBound& bound);

}  // namespace qel
