#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <system_error>

#include "codecs/src/input_bounds.h"
#include "qel_cli/src/cli_error.h"

namespace qel::cli {

// One line of standard input without its line end (an answer to a prompt), read byte by byte
// so that nothing after it is taken from the stream; none at the end of input. Fails with the
// system's error, with "stream did not contain valid UTF-8", or with "standard input is larger
// than the limit of 65536 bytes" for an answer longer than k_prompt_answer_bound.
CliResult<std::optional<std::string>> read_stdin_line();

// One line of standard input as read_stdin_line_as_read gives it.
struct StdinLine {
  std::string bytes;           // the line, its line feed included when one came
  bool is_over_limit = false;  // more than the limit came before any line feed; nothing kept
};

// One line of standard input as read: its bytes up to and including the first line feed, or up
// to the end of input when no line feed comes (empty at once at the end of input). Reads in
// blocks: a regular file is left just after the line; from a pipe or a terminal the rest of a
// block after the line is dropped. Stops once more than `bound` allows comes before a line
// feed. Fails with the system's error; the bytes are not judged.
tl::expected<StdinLine, std::error_code> read_stdin_line_as_read(const ReadBound& bound);

}  // namespace qel::cli
