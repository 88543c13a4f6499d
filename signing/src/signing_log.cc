#include "signing/src/signing_log.h"

#include <memory>
#include <string>

#include <spdlog/spdlog.h>

#include "codecs/src/debug_escape.h"

namespace qel::signing {
namespace {

// Built per record rather than registered, so a sink installed later on the default logger is
// honoured; the records here are rare (failures) or guarded by `should_log`.
std::shared_ptr<spdlog::logger> logger_for(std::string_view target) {
  std::string name(target);
  if (auto registered = spdlog::get(name)) return registered;
  auto fallback = spdlog::default_logger();
  if (!fallback) return nullptr;
  auto logger = std::make_shared<spdlog::logger>(name, fallback->sinks().begin(),
                                                 fallback->sinks().end());
  logger->set_level(fallback->level());
  return logger;
}

}  // namespace

bool should_log(std::string_view target, spdlog::level::level_enum level) {
  auto logger = logger_for(target);
  return logger && logger->should_log(level);
}

void write_log(std::string_view target, spdlog::level::level_enum level, std::string_view text) {
  try {
    if (auto logger = logger_for(target)) logger->log(level, "{}", text);
  } catch (...) {
    // A failing sink must not turn a signing result into a crash.
  }
}

SigningError fail_internal(std::string_view context, std::string_view detail) {
  write_log(k_log_target, spdlog::level::err, std::string(context) + ": " + std::string(detail));
  return SigningError::internal();
}

SigningError fail_internal_text(std::string_view context, std::string_view text) {
  return fail_internal(context, debug_string(text));
}

}  // namespace qel::signing
