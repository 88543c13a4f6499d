#include "qel_cli/src/commands/sign_in/token_files.h"

#include "qel_cli/src/utils/replace_file.h"
#include "qel_cli/src/utils/secret_file.h"

namespace qel::cli {

CliResult<void> create_token_directory(const std::string& directory) {
  return create_directory(directory, 0700);
}

CliResult<void> write_token_file(const std::string& directory, std::string_view name,
                                 std::string_view token) {
  return write_secret_file(directory + std::string(name), token);
}

}  // namespace qel::cli
