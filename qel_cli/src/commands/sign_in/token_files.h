#pragma once

// The bearer-token files of the per-user configuration directory ("access.token",
// "id.token"): each holds one token's exact bytes, no line end. They are credentials: the
// directory is made private to the user (0700) when it is created, and each file is written
// private (0600) beside its place and renamed into it. The name of "access.token" and its one
// reader are in utils/access_token.h.

#include <initializer_list>
#include <string>
#include <string_view>

#include "qel_cli/src/cli_error.h"
#include "qel_cli/src/utils/access_token.h"

namespace qel::cli {

inline constexpr std::string_view k_id_token_file = "id.token";

// Creates the per-user configuration directory `directory` (qel_config_path) with its missing
// parents when missing; an existing directory is taken as it is. Fails with the system's error.
CliResult<void> create_token_directory(const std::string& directory);

// Replaces `name` in `directory` (as made above, ending in "/") with the token's bytes.
CliResult<void> write_token_file(const std::string& directory, std::string_view name,
                                 std::string_view token);

// A token file and its bytes.
struct TokenFile {
  std::string_view name;
  std::string_view token;
};

// Writes each of `files` in `directory` as write_token_file does, once each has been judged
// and its new file made: nothing is written before the run knows that it can write them all.
CliResult<void> write_token_files(const std::string& directory,
                                  std::initializer_list<TokenFile> files);

}  // namespace qel::cli
