#pragma once

// Opens a text in the user's editor and returns the text the user saved (the role and rule
// editors).

#include <optional>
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

// The editor to start: the file to run, and the words of its command line (the program as
// named, then its first arguments).
struct EditorCommand {
  std::string program;             // "/usr/bin/nano"
  std::vector<std::string> words;  // {"nano"}, or {"sh", "edit.sh"}
};

// The editor: VISUAL, unless it is unset or its first word names no executable file found on
// the search path (PATH; a word with a slash is a path itself); then EDITOR under the same rule;
// then the first found of sensible-editor, nano, pico, vim, nvim, vi, emacs, code, atom, subl,
// gedit, gvim, xdg-open, gnome-open and kde-open. A variable's value is split into words as a
// shell would split it, nothing expanded. None when no editor is found.
std::optional<EditorCommand> editor_command();

// Writes `text` into a new file of the temporary directory (created exclusively, readable and
// writable by the user alone), runs the editor on it without a shell and waits for it, then
// reads the file back; the file is removed on every path, and before the process ends when a
// signal that ends the run comes meanwhile (codecs/src/temporary_names.h: SIGHUP, SIGTERM,
// SIGINT, SIGQUIT and the others there; it then ends as by that signal). While
// the editor runs, SIGINT and SIGQUIT are ignored here and left to the editor, so that Ctrl-C at
// the terminal ends the edit, not the run; the editor starts with no signal blocked, with them,
// SIGPIPE, SIGXFSZ, SIGHUP and SIGTERM as qel found them at its start, and with SIGCHLD at its
// default (qel's wait for the editor does not depend on how SIGCHLD was found:
// utils/start_signals.h). The file's removal on an ending signal holds whichever thread takes
// the signal, also while the file is being created. Fails
// with the system's error, "editor '{command}' exited with error: exit status: N" (or "…:
// signal: N"), "no editor found: set VISUAL or EDITOR to an editor on the search path", "Not a
// regular file: {path}" when the editor left something else (a FIFO, a device) at the file's
// path, the bound's message past the edited file's bound, or "stream did not contain valid
// UTF-8" for a saved text that is not UTF-8.
CliResult<std::string> edit_in_editor(std::string_view text, TempFileNaming naming = {});

}  // namespace qel::cli
