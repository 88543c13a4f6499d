/*
 * Writes text through an FdTarget on descriptor 1 or 2; only a failed write to standard output
 * comes back, as a CliError.
 */
#include "qel_cli/src/output.h"

#include <string>

#include "sdk/src/format/output_sink.h"

namespace qel::cli {

CliResult<void> write_stdout(std::string_view text) {
  FdTarget out(1);
  if (auto written = out.write_all(text); !written)
    return tl::unexpected(CliError(written.error()));
  return {};
}

CliResult<void> print_line(std::string_view text) {
  std::string line;
  // The text and its line end are joined first so they leave in a single write.
  line.reserve(text.size() + 1);
  line.append(text);
  line.push_back('\n');
  return write_stdout(line);
}

void write_stderr(std::string_view text) {
  FdTarget err(2);
  (void)err.write_all(text);
}

}  // namespace qel::cli
