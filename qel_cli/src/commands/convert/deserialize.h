#pragma once

#include <string>

#include "qel_cli/src/cli_error.h"
#include "qel_cli/src/commands/convert/convert.h"
#include "sdk/src/format/format.h"

namespace qel::cli {

// Decodes the wire bytes of one stored record of `kind`, written as decimal bytes ("[10, 1]"),
// and prints its printable record in `format` on standard output. Fails with the int-array
// reader's message, the wire decoder's, the conversion's or the printer's; nothing is printed
// before a failure of the first three.
CliResult<void> run_deserialize(Deserialize kind, const std::string& data, Format format);

}  // namespace qel::cli
