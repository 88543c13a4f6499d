#pragma once

// Opens a text in the user's editor and returns the text the user saved (the role and rule
// editors).

#include <string>
#include <string_view>
#include <vector>

#include "qel_cli/src/cli_error.h"

namespace qel::cli {

// How the temporary file is named: `prefix`, six random characters, `suffix`.
struct TempFileNaming {
  std::string_view prefix = ".tmp";
  std::string_view suffix = "";
};

// The editor's program and its first arguments: the first of VISUAL and EDITOR that holds a
// word, split into words as a shell would split it (nothing expanded), else "vi". Fails with
// "cannot split the editor command '{value}'" for an unclosed quote.
CliResult<std::vector<std::string>> editor_command();

// Writes `text` into a new file of the temporary directory (created exclusively, readable and
// writable by the user alone), runs the editor on it without a shell and waits for it, then
// reads the file back; the file is removed on every path. Fails with the system's error,
// "{program} exited with status N", "{program} was ended by signal N", or "stream did not
// contain valid UTF-8" for a saved text that is not UTF-8.
CliResult<std::string> edit_in_editor(std::string_view text, TempFileNaming naming = {});

}  // namespace qel::cli
