#pragma once

#include <string_view>

#include "qel_cli/src/cli_error.h"
#include "qel_cli/src/context/log_level.h"

namespace qel::cli {

// The environment variable that holds the logging filter: a level ("debug") or per-target
// levels ("qel::commands::top_level_cmds=debug,warn").
inline constexpr const char* k_log_filter_env = "SPDLOG_LEVEL";

// Logging off: the state of every run until `install_logging`. Records would go to standard
// error, never to standard output.
void turn_logging_off();

// Turns logging on for the run: sets the filter variable to `level`'s name unless it already
// holds a filter (which then wins), and installs the logger on standard error.
CliResult<void> install_logging(LogLevel level);

// Whether a debug record under `target` would be written; guards costly texts.
bool should_log_debug(std::string_view target);

// Writes one debug record under `target`; nothing when logging is off.
void log_debug(std::string_view target, std::string_view text);

}  // namespace qel::cli
