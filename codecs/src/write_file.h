#pragma once

// Writing files whole, for every layer. A path belongs to the user, and what is there decides
// how it is written:
//   - the open file of standard output or standard error (the same device and inode), named
//     itself, through a link (/dev/stdout, /proc/self/fd/1) or by another name: the bytes go
//     through that descriptor at its offset, so `-o out > out` keeps what the run prints after
//     them and `-o /dev/stdout >> log` appends;
//   - nothing, or any other regular file: the bytes go to a new file beside the target (same
//     directory, a hidden name kept within the system's name limit, both names taken in the
//     opened directory so that every path the system accepts can be written), created with its
//     final permission bits and flushed to disk, then renamed over it, and the directory is
//     flushed too (when this user may read it), so that the new name lasts; nobody ever sees
//     the file half written or reads it through wider permissions; on failure the target is
//     left as it was and the new file is removed;
//   - a symbolic link: its chain is followed one opened directory at a time (so a link whose
//     full path passes the system's limit is followed too), and a chain that cannot be judged is
//     an error, never taken for its end; a regular file at its end is replaced as above;
//   - a device or a FIFO, or a link that leads to one or passes through /proc or /dev: opened as
//     it is and written in place, never deleted or replaced;
//   - a socket (or a link to one): the system's error (ENXIO);
//   - a directory: the system's error (EISDIR).
// A file that holds a secret (`secret_file`) goes only into a regular file, the file of standard
// output or standard error, or the null device (which keeps nothing), whatever stands at the
// path: a FIFO, a socket or a device there, or a link to anything else, is replaced by the new
// file and never opened, so a node planted in a folder that anyone writes gets nothing and
// cannot hold the run.

#include <sys/types.h>

#include <string>
#include <string_view>
#include <system_error>
#include <tl/expected.hpp>

namespace qel {

// How a file is written.
struct ReplaceOptions {
  mode_t new_file_mode = 0666;  // the permissions of a new file, less the umask
  // An existing regular file keeps its permission bits (never a setuid or setgid bit), and a
  // symbolic link at the path that leads to a regular file, to nothing, or to a device or a
  // FIFO is followed, so that its target is replaced, created or written. When false (files
  // that hold a secret) the file gets `new_file_mode` whatever was there, and every node at the
  // path that is neither a regular file, nor the file of standard output or error, nor the null
  // device (a FIFO, a socket, another device, a link to anything else) is replaced by the file.
  bool keep_existing = true;
  // When true the write fails with EEXIST if anything at all is at the path, also when it
  // appears while the file is written: nothing there is ever replaced.
  bool only_new = false;
};

// How a file that holds a secret (a token, a key) is written: private to its owner (0600)
// whatever was at the path, and a node there that is not a regular file replaced, never opened,
// unless it is (or a link leads to) the file of standard output or error or the null device.
inline constexpr ReplaceOptions secret_file{.new_file_mode = 0600, .keep_existing = false};

// Writes `bytes` as the whole content of `path`; the error is the system's.
tl::expected<void, std::error_code> write_whole_file(const std::string& path,
                                                     std::string_view bytes,
                                                     const ReplaceOptions& options = {});

}  // namespace qel
