#pragma once

#include <filesystem>
#include <string_view>
#include <system_error>

#include <tl/expected.hpp>

#include "signing/src/signing_error.h"

namespace qel::signing {

// Creates or replaces the file at `path` with `content`, readable by its owner only (mode 0600),
// for files that hold a secret (a bearer token). The content is written to a new file beside the
// target and renamed over it, so the path holds either what it held before or the whole new
// content: a failure leaves no partial file behind. A symbolic link at the path is replaced, not
// followed, unless it leads to a device or a FIFO or into /proc or /dev, which are written in
// place (codecs/src/write_file.h). The error is the operating system's.
tl::expected<void, std::error_code> write_secret_file(const std::filesystem::path& path,
                                                      std::string_view content);

// Writes a private-key document to a new file at `path` (mode 0600, beside and renamed into
// place); anything already at the path, a link or a device included, fails with EEXIST and stays
// as it was. A failure is `Io`.
Result<void> write_key_file(const std::filesystem::path& path, std::string_view document);

}  // namespace qel::signing
