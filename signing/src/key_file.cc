#include "signing/src/key_file.h"

#include "codecs/src/write_file.h"

namespace qel::signing {

tl::expected<void, std::error_code> write_secret_file(const std::filesystem::path& path,
                                                      std::string_view content) {
  // Mode 0600 whatever was there before, and a link at the path is replaced, never followed.
  return write_whole_file(path.string(), content,
                          ReplaceOptions{.new_file_mode = 0600, .keep_existing = false});
}

Result<void> write_key_file(const std::filesystem::path& path, std::string_view document) {
  // A private key cannot be made again: nothing that is at the path is ever replaced.
  auto written = write_whole_file(
      path.string(), document,
      ReplaceOptions{.new_file_mode = 0600, .keep_existing = false, .only_new = true});
  if (!written) return tl::unexpected(SigningError::io(written.error()));
  return {};
}

}  // namespace qel::signing
