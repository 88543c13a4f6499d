/*
 * Maps each LogLevel to its name through k_log_level_names; the enum's values serve as the array's
 * indices.
 */
#include "qel_cli/src/context/log_level.h"

namespace qel::cli {

std::string_view log_level_name(LogLevel level) {
  return k_log_level_names[static_cast<std::size_t>(level)];
}

std::optional<LogLevel> log_level_from_name(std::string_view name) {
  for (std::size_t i = 0; i < k_log_level_names.size(); ++i) {
    if (k_log_level_names[i] == name) return static_cast<LogLevel>(i);
  }
  return std::nullopt;
}

}  // namespace qel::cli
