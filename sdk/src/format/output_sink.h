#pragma once

#include <cstddef>
#include <ostream>
#include <string>
#include <string_view>

#include "codecs/src/text_error.h"

namespace qel {

// Where printed bytes go.
class ByteTarget {
 public:
  virtual ~ByteTarget() = default;
  // Writes all of `bytes` or fails with the system's message.
  virtual Status write_all(std::string_view bytes) = 0;
};

// A C++ stream as a target.
class StreamTarget final : public ByteTarget {
 public:
  explicit StreamTarget(std::ostream& out) : out_(out) {}
  Status write_all(std::string_view bytes) override;

 private:
  std::ostream& out_;
};

// A file descriptor as a target (standard output is 1); failures carry strerror's text.
class FdTarget final : public ByteTarget {
 public:
  explicit FdTarget(int fd) : fd_(fd) {}
  Status write_all(std::string_view bytes) override;

 private:
  int fd_;
};

// A buffer in front of a target. In line mode every complete line is passed on as soon as it
// is written; otherwise bytes wait until the buffer is full. Writers `put` freely and ask
// `status` once per step: the first failure sticks and later bytes are dropped.
class BufferedSink final : public ByteTarget {
 public:
  BufferedSink(ByteTarget& next, std::size_t capacity, bool line_mode);
  // Passes on what is left; a failure here is ignored.
  ~BufferedSink() override;
  BufferedSink(const BufferedSink&) = delete;
  BufferedSink& operator=(const BufferedSink&) = delete;

  // Appends bytes; after a failure they are dropped.
  void put(std::string_view bytes) {
    if (!failed_) {
      buffer_.append(bytes);
      after_put(line_mode_ && bytes.find('\n') != std::string_view::npos);
    }
  }
  void put(char c) {
    if (!failed_) {
      buffer_.push_back(c);
      after_put(c == '\n');
    }
  }
  // The first failure so far, or success.
  Status status() const;
  // Passes on everything buffered.
  Status flush();
  Status write_all(std::string_view bytes) override;

 private:
  void after_put(bool has_newline);
  void pass_on(std::size_t count);

  ByteTarget& next_;
  std::size_t capacity_;
  bool line_mode_;
  bool failed_ = false;
  TextError error_;
  std::string buffer_;
};

}  // namespace qel
