#include "qel_cli/src/context/logging.h"

#include <spdlog/cfg/env.h>
#include <spdlog/pattern_formatter.h>
#include <spdlog/sinks/stdout_sinks.h>
#include <spdlog/spdlog.h>
#include <stdlib.h>

#include <memory>
#include <string>

#include "codecs/src/utf8.h"

namespace qel::cli {
namespace {

// Targets that log before any of their records are written: registering them now lets
// per-target filters of the environment apply to them.
constexpr const char* k_known_targets[] = {"qel::commands::top_level_cmds", "qel_signing",
                                           "qel_signing::vault"};

// The logger of `target`, registered on first use so that the environment's levels apply.
std::shared_ptr<spdlog::logger> logger_for(std::string_view target) {
  std::string name(target);
  if (auto registered = spdlog::get(name)) return registered;
  auto fallback = spdlog::default_logger();
  if (!fallback) return nullptr;
  auto logger =
      std::make_shared<spdlog::logger>(name, fallback->sinks().begin(), fallback->sinks().end());
  spdlog::initialize_logger(logger);
  return logger;
}

}  // namespace

void turn_logging_off() {
  auto logger =
      std::make_shared<spdlog::logger>("qel", std::make_shared<spdlog::sinks::stderr_sink_mt>());
  spdlog::set_default_logger(std::move(logger));
  spdlog::set_level(spdlog::level::off);
}

CliResult<void> install_logging(LogLevel level) {
  const char* filter = ::getenv(k_log_filter_env);
  if (filter == nullptr || !is_valid_utf8(filter)) {
    ::setenv(k_log_filter_env, std::string(log_level_name(level)).c_str(), 1);
  }
  try {
    spdlog::drop_all();
    spdlog::set_default_logger(
        std::make_shared<spdlog::logger>("qel", std::make_shared<spdlog::sinks::stderr_sink_mt>()));
    // Set on the registry, so every target's logger made later writes the same lines.
    spdlog::set_formatter(std::make_unique<spdlog::pattern_formatter>(
        "[%Y-%m-%dT%H:%M:%S.%fZ %l %n] %v", spdlog::pattern_time_type::utc));
    spdlog::cfg::load_env_levels();
    for (const char* target : k_known_targets) (void)logger_for(target);
  } catch (const spdlog::spdlog_ex& error) {
    return cli_fail(error.what());
  }
  return {};
}

bool should_log_debug(std::string_view target) {
  auto logger = logger_for(target);
  return logger && logger->should_log(spdlog::level::debug);
}

void log_debug(std::string_view target, std::string_view text) {
  try {
    if (auto logger = logger_for(target)) logger->debug("{}", text);
  } catch (...) {
    // A failing log sink must not change the outcome of a run.
  }
}

}  // namespace qel::cli
