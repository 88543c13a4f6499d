#pragma once

#include <tl/expected.hpp>

#include "sdk/src/format/csv_writer.h"
#include "sdk/src/format/format.h"
#include "sdk/src/format/output_sink.h"
#include "sdk/src/format/print_error.h"
#include "sdk/src/format/write_value.h"

namespace qel {

// Success or why a print failed.
using PrintResult = tl::expected<void, PrintError>;

// Writes one document for `walk` in `format` and one line end to `out`, in one write (a document
// above 64 KiB in one write per 64 KiB). The document is built whole first: a print that fails
// (a CSV header that cannot be written, a time before 1970) writes nothing to `out`.
PrintResult print_document(Format format, ByteTarget& out, const ValueWalk& walk);

// As print_document, to standard output: the process's standard-output lock is held for the
// document and its line end, so other threads' prints cannot interleave with it. Nothing stays
// buffered after the call: what a command prints is out before it writes to standard error or
// ends.
PrintResult print_document_to_stdout(Format format, const ValueWalk& walk);

// Prints `value` in `format` to `out`: the one print operation of every printable record and
// list.
template <class T>
PrintResult print_to(ByteTarget& out, const T& value, Format format) {
  return print_document(format, out, [&](ValueWriter& w) { return write_value(w, value); });
}

// Prints `value` to standard output (see print_document_to_stdout).
template <class T>
PrintResult print(const T& value, Format format) {
  return print_document_to_stdout(format, [&](ValueWriter& w) { return write_value(w, value); });
}

}  // namespace qel
