#pragma once

#include <string_view>

#include <spdlog/common.h>

#include "signing/src/signing_error.h"

namespace qel::signing {

// Log targets of this library. A logger registered under a target's name receives its
// records; otherwise they go to the default logger's sinks at its level.
inline constexpr std::string_view k_log_target = "qel_signing";
inline constexpr std::string_view k_vault_log_target = "qel_signing::vault";

// Writes one record under `target` at `level`.
void write_log(std::string_view target, spdlog::level::level_enum level, std::string_view text);
// True when a record under `target` at `level` would be written; guards costly texts.
bool should_log(std::string_view target, spdlog::level::level_enum level);

// Logs an internal failure as "{context}: {detail}" at error level and returns `Internal`.
// `detail` is already in its diagnostic form.
SigningError fail_internal(std::string_view context, std::string_view detail);
// The same for a plain text detail, which is written in double quotes.
SigningError fail_internal_text(std::string_view context, std::string_view text);

}  // namespace qel::signing
