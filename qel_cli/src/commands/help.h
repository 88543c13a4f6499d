#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace CLI {
class App;
}

namespace qel::cli {

// The help page of a command: its about text, usage line, arguments, subcommands (hidden ones
// and every alias left out) and options, each section aligned on its own. The long page
// ("--help", "help COMMAND") shows each argument's long help in place of its help line, and
// adds the command's long help after the options. A hand-written usage line keeps its bold
// words only when the page is `Styled` (for a terminal); otherwise they are plain text.
enum class HelpLength { Short, Long };
enum class HelpStyle { Plain, Styled };
std::string render_help(const CLI::App& app, HelpLength length = HelpLength::Long,
                        HelpStyle style = HelpStyle::Plain);

// The help style for a page written to the descriptor `fd`: Styled on a terminal only.
HelpStyle help_style_for(int fd);

// The description to declare for an argument whose long page shows `long_help` (when not
// empty) in place of `help`.
std::string option_description(std::string help, std::string_view long_help);

// Gives `app` a usage line written out by hand; its help page then takes the layout
// "{name} {version}", the about text, "Usage:" and that line, then the options; the about text
// and the headings are indented by `indent` spaces, the line carries its own.
void set_usage_text(CLI::App& app, std::string_view text, std::size_t indent);

// Gives `app` a paragraph that its long page shows after the options.
void set_long_help(CLI::App& app, std::string_view text);

}  // namespace qel::cli
