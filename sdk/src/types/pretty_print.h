#pragma once

#include <tl/expected.hpp>

#include "sdk/src/types/csv_writer.h"
#include "sdk/src/types/format.h"
#include "sdk/src/types/output_sink.h"
#include "sdk/src/types/print_error.h"
#include "sdk/src/types/write_value.h"

namespace qel {

// Success or why a print failed.
using PrintResult = tl::expected<void, PrintError>;

// Writes one document for `walk` in `format` to `out` through a 1024-byte line buffer, then one
// line end. Text written before a failure stays in `out` (a partial CSV row included) and no
// line end follows it.
// With `end_line` false the caller writes the closing line end itself (after releasing a lock).
PrintResult print_document(Format format, ByteTarget& out, const ValueWalk& walk,
                           bool end_line = true);

// Prints `value` in `format` to `out`: the one print operation of every printable record and
// list.
template <class T>
PrintResult print_to(ByteTarget& out, const T& value, Format format) {
  return print_document(format, out, [&](ValueWriter& w) { return write_value(w, value); });
}

// Prints `value` to standard output, holding the process's standard-output lock for the
// document so other threads' prints cannot interleave with it.
template <class T>
PrintResult print(const T& value, Format format);

// The lock every print to standard output holds.
void lock_stdout();
void unlock_stdout();

template <class T>
PrintResult print(const T& value, Format format) {
  FdTarget stdout_target(1);
  lock_stdout();
  auto result = print_document(
      format, stdout_target, [&](ValueWriter& w) { return write_value(w, value); }, false);
  unlock_stdout();
  if (!result) return result;
  if (auto s = stdout_target.write_all("\n"); !s) {
    return tl::unexpected(PrintError{PrintError::writer_of(format), s.error()});
  }
  return {};
}

}  // namespace qel
