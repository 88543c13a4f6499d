/*
 * Builds the token path from the configuration directory, reads it through the owner and size
 * checks of read_own_file, then checks UTF-8, turning each failure into an AccessTokenFailure.
 */
#include "qel_cli/src/utils/access_token.h"

#include "codecs/src/input_bounds.h"
#include "codecs/src/read_file.h"
#include "codecs/src/utf8.h"
#include "qel_cli/src/utils/bounded_read.h"
#include "qel_cli/src/utils/config_path.h"

namespace qel::cli {

tl::expected<std::string, AccessTokenFailure> read_access_token() {
  auto directory = qel_config_path();
  if (!directory) return tl::unexpected(AccessTokenFailure{std::move(directory.error())});
  const std::string path = *directory + std::string(k_access_token_file);
  auto text = read_own_file(path, k_token_file_bound, path);
  if (!text) {
    // Read before the error is moved into bounded_read_error, so a file over the bound stays
    // distinct from a missing one.
    const bool is_over_bound = text.error().is_over_bound();
    return tl::unexpected(
        AccessTokenFailure{bounded_read_error(std::move(text.error())), is_over_bound});
  }
  // The check runs on the whole untrimmed text, which is returned as read.
  if (!is_valid_utf8(*text)) {
    return tl::unexpected(
        AccessTokenFailure{CliError::message("stream did not contain valid UTF-8")});
  }
  return std::move(*text);
}

}  // namespace qel::cli
