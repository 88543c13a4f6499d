#pragma once

// What a family header needs to declare its command line, without CLI11: a family compiles its
// grammar in its own .cc and hands the command tree a reader of the parsed value.

#include <functional>

#include "qel_cli/src/commands/usage_error.h"

namespace CLI {
class App;
}

namespace qel::cli {

class GrammarScope;

// Reads the value of a choice (a family's subcommand) after a successful parse.
template <class C>
using ChoiceReader = std::function<UsageResult<C>()>;

}  // namespace qel::cli
