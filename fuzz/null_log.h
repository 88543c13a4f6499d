#pragma once

// Sends every log record, at every level, to a sink that drops it: the texts are still built
// (so their code runs under the fuzzer) but nothing slows the run down by writing them.

#include <memory>

#include <spdlog/sinks/null_sink.h>
#include <spdlog/spdlog.h>

namespace qel::fuzz {

inline void log_to_nowhere() {
  auto logger =
      std::make_shared<spdlog::logger>("fuzz", std::make_shared<spdlog::sinks::null_sink_mt>());
  logger->set_level(spdlog::level::trace);
  spdlog::set_default_logger(std::move(logger));
  spdlog::set_level(spdlog::level::trace);
}

}  // namespace qel::fuzz
