// Lists every argument of the whole command tree that takes a value, one line each, for the
// tests that give every such argument the same value:
//
//   text|secret|path TAB display TAB arg TAB arg ...
//
// (a secret is text whose value an error never shows.)
//
// The args after the display form a command line that gives the argument the value "{}" and
// is complete otherwise as far as the parser checks before it reads values: each command on
// the way has its required positional arguments (as "x"), and a command that needs a
// subcommand is followed by its first one, down to a command without subcommands.

#include <CLI/CLI.hpp>

#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "qel_cli/src/commands/record_reader.h"
#include "qel_cli/src/opts.h"

namespace {

using qel::cli::DeclaredArg;

// The required positional arguments of `app` as "x", with `tested` (if one of them) as "{}";
// a positional argument before the tested one is given even when it is optional.
std::vector<std::string> positionals(const CLI::App& app, const CLI::Option* tested) {
  std::vector<const CLI::Option*> all;
  for (const CLI::Option* option : app.get_options()) {
    if (option->get_positional()) all.push_back(option);
  }
  std::size_t last_given = 0;
  for (std::size_t i = 0; i < all.size(); ++i) {
    if (qel::cli::grammar::is_required_positional(*all[i]) || all[i] == tested) last_given = i + 1;
  }
  std::vector<std::string> out;
  for (std::size_t i = 0; i < last_given; ++i) out.push_back(all[i] == tested ? "{}" : "x");
  return out;
}

const CLI::App* first_subcommand(const CLI::App& app) {
  for (const CLI::App* sub : app.get_subcommands([](const CLI::App*) { return true; })) {
    if (!qel::cli::grammar::is_help_command(*sub)) return sub;
  }
  return nullptr;
}

// The command line from the top down to `own`, the command that declares the argument.
std::vector<std::string> line_to(const CLI::App& own, const DeclaredArg& arg) {
  std::vector<const CLI::App*> chain;
  for (const CLI::App* app = &own; app->get_parent() != nullptr; app = app->get_parent()) {
    chain.insert(chain.begin(), app);
  }
  const CLI::Option* tested = arg.levels.front().options.front();
  std::vector<std::string> line;
  const auto add = [&](const std::vector<std::string>& words) {
    line.insert(line.end(), words.begin(), words.end());
  };
  const auto add_option = [&](const CLI::App& app) {
    if (&app == &own && !tested->get_positional()) add({arg.long_name, "{}"});
  };
  if (chain.empty()) add_option(own);  // a global option of the top level
  for (const CLI::App* app : chain) {
    line.push_back(app->get_name());
    add_option(*app);
    add(positionals(*app, tested));
  }
  for (const CLI::App* app = first_subcommand(own); app != nullptr; app = first_subcommand(*app)) {
    line.push_back(app->get_name());
    add(positionals(*app, nullptr));
  }
  return line;
}

}  // namespace

int main() {
  using namespace qel::cli;
  CLI::App root("", "qel");
  GrammarScope scope;
  std::vector<std::shared_ptr<const DeclaredArg>> listed;
  scope.list_arguments(listed);
  RecordReader<Opts> reader(root, command_line(qel::Tag<Opts>{}), scope);
  for (const auto& arg : listed) {
    if (arg->value_kind == DeclaredArg::ValueKind::None) continue;
    const bool is_text = arg->value_kind == DeclaredArg::ValueKind::Text;
    std::cout << (!is_text ? "path" : arg->is_secret ? "secret" : "text") << '\t' << arg->display;
    for (const std::string& word : line_to(*arg->levels.front().app, *arg)) {
      std::cout << '\t' << word;
    }
    std::cout << '\n';
  }
}
