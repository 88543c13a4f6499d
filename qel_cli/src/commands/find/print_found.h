#pragma once

#include "qel_cli/src/cli_error.h"
#include "sdk/src/format/pretty_print.h"

namespace qel::cli::find {

// Prints what a search found, once, in `format`; a failed print is the command's error.
template <class T>
CliResult<void> print_found(const T& found, Format format) {
  if (auto printed = print(found, format); !printed) return cli_fail(printed.error().message());
  return {};
}

}  // namespace qel::cli::find
