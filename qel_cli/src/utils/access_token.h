#pragma once

// The bearer token of the last sign-in: "access.token" in the per-user configuration directory
// (qel_config_path), written by the sign-in commands, sent by the gRPC ledger client and the
// directory-entry commands. Every command reads it here, so all of them meet a file the same way.

#include <string>
#include <string_view>
#include <tl/expected.hpp>

#include "qel_cli/src/cli_error.h"

namespace qel::cli {

inline constexpr std::string_view k_access_token_file = "access.token";

// Why no token was read.
struct AccessTokenFailure {
  // The read error's own text: "no home directory found", the system's error ("No such file or
  // directory (os error 2)"), the refusal of a file that is not the user's own or is no regular
  // file (read_own_file), "stream did not contain valid UTF-8", or the token bound's message.
  CliError error;
  // The file is larger than any token: it is there and it is no token, so no reader may take
  // it for a missing one.
  bool is_over_bound = false;
};

// The whole text of the token file, nothing trimmed, or why not.
tl::expected<std::string, AccessTokenFailure> read_access_token();

}  // namespace qel::cli
