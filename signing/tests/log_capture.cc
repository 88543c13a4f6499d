/*
 * Routes the signing library's two log targets into one recording sink for as long as a LogCapture
 * lives. The constructor replaces any loggers registered under those names with loggers that write
 * to the shared sink, and the destructor drops them. The sink stores each message's target, level
 * and text under its mutex.
 */
#include "signing/tests/log_capture.h"

#include "signing/src/signing_log.h"

namespace qel::signing {

class LogCapture::Sink : public spdlog::sinks::base_sink<std::mutex> {
 public:
  std::vector<Record> records() {
    std::lock_guard lock(mutex_);
    // Returns a copy taken under the lock, so the caller's vector does not change afterwards.
    return records_;
  }
  void clear() {
    std::lock_guard lock(mutex_);
    records_.clear();
  }

 protected:
  void sink_it_(const spdlog::details::log_msg& msg) override {
    // base_sink holds mutex_ while it calls sink_it_, so this push_back needs no lock of its own.
    records_.push_back({std::string(msg.logger_name.data(), msg.logger_name.size()), msg.level,
                        std::string(msg.payload.data(), msg.payload.size())});
  }
  void flush_() override {}

 private:
  std::vector<Record> records_;
};

LogCapture::LogCapture() : sink_(std::make_shared<Sink>()) {
  for (auto target : {k_log_target, k_vault_log_target}) {
    auto logger = std::make_shared<spdlog::logger>(std::string(target), sink_);
    // Trace level, so no message the library logs is filtered out.
    logger->set_level(spdlog::level::trace);
    // The drop comes first because spdlog refuses to register a second logger under a name already
    // in use.
    spdlog::drop(std::string(target));
    spdlog::register_logger(logger);
  }
}

LogCapture::~LogCapture() {
  spdlog::drop(std::string(k_log_target));
  spdlog::drop(std::string(k_vault_log_target));
}

std::vector<LogCapture::Record> LogCapture::records() const { return sink_->records(); }

std::vector<std::string> LogCapture::errors() const {
  std::vector<std::string> texts;
  for (const auto& record : sink_->records()) {
    // Only error-level records under k_log_target count; records from k_vault_log_target appear in
    // records() but never here.
    if (record.target == k_log_target && record.level == spdlog::level::err) {
      texts.push_back(record.text);
    }
  }
  return texts;
}

void LogCapture::clear() { sink_->clear(); }

}  // namespace qel::signing
