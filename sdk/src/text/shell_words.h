#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qel {

// Splits `text` into words as a POSIX shell splits a command line, without expanding anything:
// blanks (space, tab, line end) separate words; '...' keeps everything literally; "..." keeps
// everything but lets a backslash escape $ ` " \ and a line end; outside quotes a backslash
// escapes the next character (a backslash before a line end joins the lines). Quoted parts
// join the word they touch, and '' alone is an empty word. Nothing when a quote is left open
// or the text ends in a backslash.
std::optional<std::vector<std::string>> split_shell_words(std::string_view text);

}  // namespace qel
