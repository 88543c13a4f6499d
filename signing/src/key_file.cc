#include "signing/src/key_file.h"

#include "codecs/src/write_file.h"

namespace qel::signing {

Result<void> write_key_file(const std::filesystem::path& path, std::string_view document) {
  // A private key cannot be made again: nothing that is at the path is ever replaced.
  ReplaceOptions options = secret_file;
  options.only_new = true;
  auto written = write_whole_file(path.string(), document, options);
  if (!written) return tl::unexpected(SigningError::io(written.error()));
  return {};
}

}  // namespace qel::signing
