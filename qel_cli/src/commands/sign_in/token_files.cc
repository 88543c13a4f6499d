/*
 * Writes bearer-token files into a directory made with mode 0700. Several files are each prepared
 * before any is committed, so a failure to prepare one leaves every file unchanged.
 */
#include "qel_cli/src/commands/sign_in/token_files.h"

#include <vector>

#include "qel_cli/src/utils/replace_file.h"

namespace qel::cli {

CliResult<void> create_token_directory(const std::string& directory) {
  return create_directory(directory, 0700);
}

CliResult<void> write_token_file(const std::string& directory, std::string_view name,
                                 std::string_view token) {
  return replace_file(directory + std::string(name), token, secret_file);
}

CliResult<void> write_token_files(const std::string& directory,
                                  std::initializer_list<TokenFile> files) {
  std::vector<PreparedWrite> prepared;
  for (const TokenFile& file : files) {
    auto ready = prepare_file(directory + std::string(file.name), secret_file);
    if (!ready) return tl::unexpected(std::move(ready.error()));
    prepared.push_back(std::move(*ready));
  }
  // Both loops walk files in the same order, and every prepare succeeded, so prepared holds
  // exactly one entry per file and this iterator stays in step with file.
  auto write = prepared.begin();
  for (const TokenFile& file : files) {
    auto written = commit_file(*write++, directory + std::string(file.name), file.token);
    if (!written) return written;
  }
  return {};
}

}  // namespace qel::cli
