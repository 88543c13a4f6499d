#pragma once

#include <optional>
#include <string>

#include "qel_cli/src/cli_error.h"

namespace qel::cli {

// The context id of transactions from the `--context-id` text: hex, two digits a byte, either
// case; no text or an empty one gives no bytes. Failures read "Invalid hex string for
// context_id: " and the reason ("Odd number of digits", "Invalid character 'z' at position 0").
CliResult<std::string> parse_context_id(const std::optional<std::string>& text);

}  // namespace qel::cli
