#pragma once

#include <string>

namespace CLI {
class App;
}

namespace qel::cli {

// The help page of a command: its about text, usage line, arguments, subcommands (hidden ones
// and every alias left out) and options, each section aligned on its own.
std::string render_help(const CLI::App& app);

}  // namespace qel::cli
