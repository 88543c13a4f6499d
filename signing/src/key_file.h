#pragma once

#include <filesystem>
#include <string_view>

#include "signing/src/signing_error.h"

namespace qel::signing {

// Creates or truncates the file at `path` and writes `document` whole. The file is made
// readable by its owner only (mode 0600), also when it existed before: it holds a private key.
// A failure is `Io`; a file created before the failure is left in place.
Result<void> write_key_file(const std::filesystem::path& path, std::string_view document);

}  // namespace qel::signing
