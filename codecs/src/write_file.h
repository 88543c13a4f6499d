#pragma once

// Writing files whole, for every layer. A path belongs to the user, and what is there decides
// how it is written:
//   - nothing, or a regular file: the bytes go to a new file beside the target (same directory,
//     a hidden name), flushed to disk, then renamed over it, so nobody ever sees the file half
//     written; on failure the target is left as it was and the new file is removed;
//   - a device, a FIFO or a socket, or a symbolic link that leads to one or passes through
//     /proc or /dev (/dev/stdout, /proc/self/fd/1): opened as it is and written in place,
//     never deleted or replaced;
//   - a directory: the system's error (EISDIR).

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
  // symbolic link at the path that leads to a regular file or to nothing is followed, so that
  // its target is replaced or created. When false (files that hold a secret) the file gets
  // `new_file_mode` whatever was there, and such a link is replaced by the file.
  bool keep_existing = true;
  // When true the write fails with EEXIST if anything at all is at the path, also when it
  // appears while the file is written: nothing there is ever replaced.
  bool only_new = false;
};

// Writes `bytes` as the whole content of `path`; the error is the system's.
tl::expected<void, std::error_code> write_whole_file(const std::string& path,
                                                     std::string_view bytes,
                                                     const ReplaceOptions& options = {});

}  // namespace qel
