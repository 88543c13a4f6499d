#pragma once

#include <string>
#include <string_view>

#include "codecs/src/read_file.h"
#include "qel_cli/src/cli_error.h"

namespace qel::cli {

// Reads a whole input file that the operator named (tokens, contracts): the name is joined to
// the current directory, canonicalised with every symbolic link resolved, and must name a
// regular file. The failures name their step: "File not found: {joined path}", "Could not stat:
// {canonical path}", "Not a regular file: {canonical path}", "Cannot open file: {canonical
// path}", "Failed to read file", each over the system's error where there is one, and the
// bound's message for a file larger than `bound` (codecs/src/read_file.h). The opened file is
// checked again, so a path swapped after the check cannot make it read anything but a regular
// file.
CliResult<std::string> secure_read_file(std::string_view path, const ReadBound& bound);

// A path as text for messages: bytes that are not UTF-8 show as U+FFFD.
std::string display_path(std::string_view path);

}  // namespace qel::cli
