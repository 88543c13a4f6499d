/*
 * Reads one line of standard input in two ways. read_stdin_line reads one byte at a time so that
 * nothing after the line is consumed, caps the length and demands UTF-8. read_stdin_line_as_read
 * reads in blocks and keeps the line feed. It gives back what follows only where the input can
 * seek.
 */
#include "qel_cli/src/utils/stdin_line.h"

#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

#include "codecs/src/os_error_text.h"
#include "codecs/src/read_file.h"
#include "codecs/src/utf8.h"

namespace qel::cli {
namespace {

tl::unexpected<CliError> read_failure() {
  return tl::unexpected(CliError::os_error(last_system_error()));
}

}  // namespace

CliResult<std::optional<std::string>> read_stdin_line() {
  std::string line;
  bool got_any = false;
  while (true) {
    char byte = 0;
    // One byte per read, so the stream is left just after the line feed.
    const ssize_t n = ::read(STDIN_FILENO, &byte, 1);
    if (n < 0) {
      if (errno == EINTR) continue;
      return read_failure();
    }
    if (n == 0) break;
    got_any = true;
    if (byte == '\n') break;
    // The check comes before the push, so a line of exactly max_bytes is accepted and one more
    // byte fails.
    if (line.size() == k_prompt_answer_bound.max_bytes) {
      return cli_fail(stdin_over_bound_message(k_prompt_answer_bound));
    }
    line.push_back(byte);
  }
  // got_any tells end of input (no answer) from an empty line: "\n" alone gives an empty string,
  // not nullopt.
  if (!got_any) return std::optional<std::string>();
  if (!is_valid_utf8(line)) return cli_fail("stream did not contain valid UTF-8");
  return std::optional<std::string>(std::move(line));
}

tl::expected<StdinLine, std::error_code> read_stdin_line_as_read(const ReadBound& bound) {
  StdinLine line;
  char block[64 * 1024];
  while (true) {
    const ssize_t n = ::read(STDIN_FILENO, block, sizeof block);
    if (n < 0) {
      if (errno == EINTR) continue;
      return tl::unexpected(last_system_error());
    }
    if (n == 0) return line;
    const auto got = static_cast<std::size_t>(n);
    const void* feed = std::memchr(block, '\n', got);
    const std::size_t text = feed == nullptr
                                 ? got
                                 : static_cast<std::size_t>(static_cast<const char*>(feed) - block);
    // This cannot underflow, because each append stays within the bound. Only the bytes before the
    // line feed count against it.
    if (text > bound.max_bytes - line.bytes.size()) {
      line.bytes.clear();
      line.is_over_limit = true;
      return line;
    }
    if (feed == nullptr) {
      line.bytes.append(block, got);
      continue;
    }
    // text + 1 keeps the line feed itself.
    line.bytes.append(block, text + 1);
    // Give back what followed the line where the input can take it back (a regular file).
    if (text + 1 < got) (void)::lseek(STDIN_FILENO, -static_cast<off_t>(got - text - 1), SEEK_CUR);
    return line;
  }
}

}  // namespace qel::cli
