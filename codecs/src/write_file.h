#pragma once

// Writing files whole, for every layer. A path belongs to the user, and what is there decides
// how it is written:
//   - nothing, or a regular file: the bytes go to a new file beside the target (same directory,
//     a hidden name kept within the system's name limit), created with its final permission
//     bits, flushed to disk, then renamed over it, so nobody ever sees the file half written or
//     reads it through wider permissions; on failure the target is left as it was and the new
//     file is removed;
//   - a device or a FIFO, or a symbolic link that leads to one or passes through /proc or /dev
//     (/dev/stdout, /proc/self/fd/1): opened as it is and written in place, never deleted or
//     replaced; when it is the open file of standard output or standard error, the bytes go
//     through that descriptor at its offset, so `-o /dev/stdout >> log` appends and what the
//     run prints after them follows them;
//   - a socket (or a link to one): the system's error (ENXIO);
//   - a directory: the system's error (EISDIR).
// A file that holds a secret (`secret_file`) never follows a link, except into /proc or /dev:
// a link to anything else is replaced by the new file.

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
  // that hold a secret) the file gets `new_file_mode` whatever was there, and every link that
  // does not lead into /proc or /dev is replaced by the file.
  bool keep_existing = true;
  // When true the write fails with EEXIST if anything at all is at the path, also when it
  // appears while the file is written: nothing there is ever replaced.
  bool only_new = false;
};

// How a file that holds a secret (a token, a key) is written: private to its owner (0600)
// whatever was at the path, and a link there replaced, not followed, unless it leads into /proc
// or /dev.
inline constexpr ReplaceOptions secret_file{.new_file_mode = 0600, .keep_existing = false};

// Writes `bytes` as the whole content of `path`; the error is the system's.
tl::expected<void, std::error_code> write_whole_file(const std::string& path,
                                                     std::string_view bytes,
                                                     const ReplaceOptions& options = {});

}  // namespace qel
