#pragma once

#include <filesystem>
#include <string_view>
#include <system_error>

#include <tl/expected.hpp>

#include "signing/src/signing_error.h"

namespace qel::signing {

// Writes a private-key document to a new file at `path` (mode 0600, beside and renamed into
// place); anything already at the path, a link or a device included, fails with EEXIST and stays
// as it was. A failure is `Io`.
Result<void> write_key_file(const std::filesystem::path& path, std::string_view document);

}  // namespace qel::signing
