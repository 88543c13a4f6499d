#pragma once

// Writing files whole, for every layer, so that nobody ever sees them half written: the bytes go
// to a new file beside the target (same directory, a hidden name), flushed to disk, then renamed
// over it. On failure the target is left as it was and the new file is removed.

#include <sys/types.h>

#include <string>
#include <string_view>
#include <system_error>
#include <tl/expected.hpp>

namespace qel {

// How a file is written.
struct ReplaceOptions {
  mode_t new_file_mode = 0666;  // the permissions of a new file, less the umask
  // An existing file keeps its permission bits, and a symbolic link at the path is followed so
  // that its target is replaced. When false the file gets `new_file_mode` whatever was there,
  // and a link at the path is replaced by the file.
  bool keep_existing = true;
};

// Writes `bytes` as the whole content of `path`; the error is the system's.
tl::expected<void, std::error_code> write_whole_file(const std::string& path,
                                                     std::string_view bytes,
                                                     const ReplaceOptions& options = {});

}  // namespace qel
