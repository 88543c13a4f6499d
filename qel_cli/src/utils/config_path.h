#pragma once

#include <string>

#include "qel_cli/src/cli_error.h"

namespace qel::cli {

// The per-user configuration directory that holds "access.token" and "id.token": the home
// directory joined with ".config/qel/", always ending with "/". The home directory is `HOME`
// when set and not empty, else the password database's entry for the real user; without either
// it fails with "no home directory found". The directory is neither created nor checked.
CliResult<std::string> qel_config_path();

}  // namespace qel::cli
