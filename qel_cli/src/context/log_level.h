#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace qel::cli {

// The level of `--verbose`: logging is on for the run at this level (unless the logging
// filter is already set in the environment).
enum class LogLevel : std::uint8_t { Error, Warn, Info, Debug, Trace };

// The names on the command line and when printed, in level order.
inline constexpr std::array<std::string_view, 5> k_log_level_names = {"error", "warn", "info",
                                                                      "debug", "trace"};

// The level's name: "error", "warn", "info", "debug" or "trace".
std::string_view log_level_name(LogLevel level);

// The level of one of the five names, compared exactly (case counts); nothing otherwise.
std::optional<LogLevel> log_level_from_name(std::string_view name);

}  // namespace qel::cli
