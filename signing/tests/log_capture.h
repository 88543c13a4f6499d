#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <spdlog/sinks/base_sink.h>
#include <spdlog/spdlog.h>

namespace qel::signing {

// Records what the signing library logs while it lives, by registering recording loggers
// under the library's targets. One capture at a time.
class LogCapture {
 public:
  struct Record {
    std::string target;
    spdlog::level::level_enum level;
    std::string text;
    friend bool operator==(const Record&, const Record&) = default;
  };

  LogCapture();
  ~LogCapture();
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  // Every record so far, in order.
  std::vector<Record> records() const;
  // The texts of the error records under "qel_signing", in order.
  std::vector<std::string> errors() const;
  // Forgets the records so far.
  void clear();

 private:
  class Sink;
  std::shared_ptr<Sink> sink_;
};

}  // namespace qel::signing
