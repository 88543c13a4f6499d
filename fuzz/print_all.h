#pragma once

// Prints a value the ways a command can: every output format and both debug layouts. A print
// may refuse a value (CSV of nested lists), but it must not crash, and JSON output that was
// written whole must be well-formed UTF-8.

#include <sstream>
#include <string>

#include "codecs/src/utf8.h"
#include "fuzz/fuzz_check.h"
#include "sdk/src/format/debug_form.h"
#include "sdk/src/format/format.h"
#include "sdk/src/format/output_sink.h"
#include "sdk/src/format/pretty_print.h"

namespace qel::fuzz {

// The text of `value` printed in `format`, or nothing when the writer refused it.
template <class T>
std::optional<std::string> print_text(const T& value, Format format) {
  std::ostringstream out;
  StreamTarget target(out);
  if (!print_to(target, value, format)) return std::nullopt;
  return std::move(out).str();
}

// Prints `value` in every format and layout.
template <class T>
void print_all(const T& value) {
  for (auto format : {Format::Json, Format::Yaml, Format::Raw, Format::Csv}) {
    auto text = print_text(value, format);
    if (text && format == Format::Json) check(is_valid_utf8(*text), "JSON output is UTF-8");
  }
  (void)debug_line(value);
  (void)debug_pretty(value);
}

}  // namespace qel::fuzz
