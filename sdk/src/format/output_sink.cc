/*
 * Passes printed bytes to a stream or a file descriptor, optionally through BufferedSink, which
 * collects puts, passes on whole lines or full buffers to its next target and keeps the first
 * failure.
 */
#include "sdk/src/format/output_sink.h"

#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "codecs/src/os_error_text.h"

namespace qel {

Status StreamTarget::write_all(std::string_view bytes) {
  out_.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out_) return text_error("failed to write whole buffer");
  return {};
}

Status FdTarget::write_all(std::string_view bytes) {
  // Loops over partial writes and retries when a signal interrupts the call; a zero-byte write
  // counts as a failure, so the loop cannot spin.
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return text_error(os_error_text(last_system_error()));
    }
    if (n == 0) return text_error("failed to write whole buffer");
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

BufferedSink::BufferedSink(ByteTarget& next, std::size_t capacity, bool line_mode)
    : next_(next), capacity_(capacity), line_mode_(line_mode) {
  buffer_.reserve(capacity + 64);
}

BufferedSink::~BufferedSink() { (void)flush(); }

Status BufferedSink::status() const {
  if (failed_) return tl::unexpected(error_);
  return {};
}

Status BufferedSink::flush() {
  pass_on(buffer_.size());
  return status();
}

Status BufferedSink::write_all(std::string_view bytes) {
  put(bytes);
  return status();
}

void BufferedSink::after_put(bool has_newline) {
  if (line_mode_ && has_newline) {
    // Passes on everything up to and including the last newline, so a trailing partial line waits
    // for later bytes.
    pass_on(buffer_.rfind('\n') + 1);
  } else if (buffer_.size() >= capacity_) {
    pass_on(buffer_.size());
  }
}

void BufferedSink::pass_on(std::size_t count) {
  // After the first failure nothing more is written and the buffer is emptied, so status keeps
  // reporting that first error.
  if (failed_ || count == 0) return;
  if (auto s = next_.write_all(std::string_view(buffer_).substr(0, count)); !s) {
    failed_ = true;
    error_ = s.error();
    buffer_.clear();
    return;
  }
  buffer_.erase(0, count);
}

}  // namespace qel
