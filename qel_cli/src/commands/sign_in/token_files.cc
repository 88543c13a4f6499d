#include "qel_cli/src/commands/sign_in/token_files.h"

#include "qel_cli/src/utils/replace_file.h"

namespace qel::cli {

CliResult<void> create_token_directory(const std::string& directory) {
  return create_directory(directory, 0700);
}

CliResult<void> write_token_file(const std::string& directory, std::string_view name,
                                 std::string_view token) {
  return replace_file(directory + std::string(name), token, secret_file);
}

}  // namespace qel::cli
