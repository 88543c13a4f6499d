#include "qel_cli/src/opts.h"

#include <CLI/CLI.hpp>
#include <unistd.h>

#include <optional>
#include <string>

#include "qel_cli/src/commands/help.h"
#include "qel_cli/src/commands/record_reader.h"
#include "qel_cli/src/parse/joined_values.h"
#include "qel_cli/src/version.h"

namespace qel::cli {
namespace {

// The command that the parse reached: the last subcommand chosen.
const CLI::App& deepest(const CLI::App& root) {
  const CLI::App* app = &root;
  while (const CLI::App* next = grammar::chosen_subcommand(*app)) app = next;
  return *app;
}

bool has_subcommands(const CLI::App& app) {
  return !app.get_subcommands([](const CLI::App*) { return true; }).empty();
}

// Whether nothing at all was given to `app` after its name, and nothing the grammar lacks
// before it: only a command given alone shows its help.
bool is_bare(const CLI::App& app) {
  for (const CLI::Option* option : app.get_options()) {
    if (option->count() > 0) return false;
  }
  for (const CLI::App* level = &app; level != nullptr; level = level->get_parent()) {
    if (!level->remaining().empty()) return false;
  }
  return true;
}

ParseExit usage_exit(const UsageError& error) {
  return {2, "",
          "error: " + error.message + "\n\n" + error.usage +
              "\n\nFor more information, try '--help'.\n"};
}

// The display of the option CLI11 names in a message ("--server"), as our messages show it.
std::string option_display(const CLI::App& app, const std::string& name) {
  for (const CLI::Option* option : app.get_options()) {
    if (option->get_positional()) continue;
    if (option->check_name(name)) {
      std::string display = option->get_lnames().empty() ? "-" + option->get_snames().front()
                                                         : "--" + option->get_lnames().front();
      if (!option->get_option_text().empty()) display += " " + option->get_option_text();
      return display;
    }
  }
  return name;
}

// CLI11's refusals, worded as the rest of our usage errors.
UsageError refusal(const CLI::App& root, const CLI::ParseError& error) {
  const CLI::App& app = deepest(root);
  for (const CLI::App* level = &app; level != nullptr; level = level->get_parent()) {
    const std::vector<std::string> extras = level->remaining();
    if (extras.empty()) continue;
    const std::string first = as_written(extras.front());
    if (first.empty() || first.front() != '-') {
      if (has_subcommands(*level))
        return grammar::usage_error(*level, "unrecognized subcommand '" + first + "'");
    }
    return grammar::usage_error(*level, "unexpected argument '" + first + "' found");
  }
  const std::string message = as_written(error.what());
  if (dynamic_cast<const CLI::RequiredError*>(&error) != nullptr) {
    for (const CLI::Option* option : app.get_options()) {
      if (option->get_positional() && option->get_required() && option->count() == 0) {
        return grammar::usage_error(app,
                                    "the following required arguments were not provided:\n  <" +
                                        option->get_name(true, false) + ">");
      }
    }
  }
  if (dynamic_cast<const CLI::ArgumentMismatch*>(&error) != nullptr) {
    const std::string name = message.substr(0, message.find(':'));
    return grammar::usage_error(
        app, "a value is required for '" + option_display(app, name) + "' but none was supplied");
  }
  return grammar::usage_error(app, message);
}

std::string program_name(const std::vector<std::string>& args) {
  if (args.empty()) return "qel";
  const std::string& path = args.front();
  return path.substr(path.rfind('/') == std::string::npos ? 0 : path.rfind('/') + 1);
}

// A help page for the stream `fd`: styled only when it is a terminal.
std::string help_page(const CLI::App& app, HelpLength length, int fd) {
  return render_help(app, length, help_style_for(fd));
}

// One parse of the arguments against a tree of the given shape.
struct Parse {
  std::variant<Opts, ParseExit> result;
  bool is_version = false;                 // the result answers "-V" or "--version"
  std::optional<std::string> placeholder;  // the undeclared command that was chosen
  bool at_leaf = false;  // the parse ended in a command without subcommands, not the help command
};

// `expanded`: the commands to declare whole, from the top level down, every other one below
// them a placeholder (see GrammarScope::expand_only); unset, the whole tree.
Parse parse_with(const std::vector<std::string>& args,
                 const std::optional<std::vector<std::string>>& expanded) {
  CLI::App root("", program_name(args));
  // "-h" asks for the short page, "--help" for the long one; subcommands inherit both.
  root.set_help_flag("-h", "Print help");
  root.set_help_all_flag("--help", "Print help");
  // The version flags belong to the top level only, and are listed by the help page itself.
  CLI::Option* short_version = root.add_flag("-V");
  CLI::Option* long_version = root.add_flag("--version");
  short_version->group("");
  long_version->group("");
  GrammarScope scope;
  if (expanded) scope.expand_only(*expanded);
  RecordReader<Opts> reader(root, command_line(Tag<Opts>{}), scope);
  const auto ended = [&](ParseExit exit, bool is_version = false) {
    // The help command answers for the commands beside it, which may be placeholders.
    const CLI::App& last = deepest(root);
    return Parse{std::move(exit), is_version, scope.chosen_placeholder(),
                 !has_subcommands(last) && !grammar::is_help_command(last)};
  };

  // The first word is the program's path.
  const std::vector<std::string> words(args.empty() ? args.end() : args.begin() + 1, args.end());
  try {
    parse_words(root, words);
  } catch (const FlagValueError& error) {
    return ended(usage_exit(grammar::usage_error(error.app(), error.what())));
  } catch (const CLI::CallForHelp&) {
    return ended({0, help_page(deepest(root), HelpLength::Short, STDOUT_FILENO), ""});
  } catch (const CLI::CallForAllHelp&) {
    return ended({0, help_page(deepest(root), HelpLength::Long, STDOUT_FILENO), ""});
  } catch (const CLI::RequiredError& error) {
    // A command with subcommands given alone shows its help, also when it needs an argument
    // before them.
    const CLI::App& last = deepest(root);
    if (has_subcommands(last) && is_bare(last)) {
      return ended({2, "", help_page(last, HelpLength::Short, STDERR_FILENO)});
    }
    return ended(usage_exit(refusal(root, error)));
  } catch (const CLI::ParseError& error) {
    // A command with subcommands given alone shows its help, even when it also wants a value.
    const CLI::App& last = deepest(root);
    if (&last != &root && has_subcommands(last) && is_bare(last)) {
      return ended({2, "", help_page(last, HelpLength::Long, STDERR_FILENO)});
    }
    return ended(usage_exit(refusal(root, error)));
  }
  if (scope.chosen_placeholder()) return ended({});
  if (short_version->count() > 0) {
    return ended({0, "qel " + std::string(k_version) + "\n", ""}, true);
  }
  if (long_version->count() > 0) {
    return ended({0, "qel " + std::string(k_long_version) + "\n", ""}, true);
  }
  const CLI::App& last = deepest(root);
  if (grammar::is_help_command(last)) {
    auto target = grammar::help_target(last);
    if (!target) return ended(usage_exit(target.error()));
    return ended({0, help_page(**target, HelpLength::Long, STDOUT_FILENO), ""});
  }
  // A command that needs a subcommand: given alone it shows its help, otherwise it is refused.
  if (has_subcommands(last)) {
    if (is_bare(last)) return ended({2, "", help_page(last, HelpLength::Short, STDERR_FILENO)});
    return ended(usage_exit(grammar::missing_subcommand(last)));
  }
  auto opts = reader.read();
  if (!opts) return ended(usage_exit(opts.error()));
  return Parse{std::move(*opts), false, std::nullopt, true};
}

}  // namespace

// Declaring the whole command tree costs more than the rest of a short run, and a run needs
// only the commands it names. The first parse declares the top-level commands as placeholders:
// that answers "-V" and "--version" and tells which family was chosen; each next parse
// declares the command chosen last whole, with its own commands as placeholders, until one
// ends in a command without subcommands. Anything else (help pages and refusals above that
// command, the help command) is answered from the whole tree, so that every text is the one
// the whole grammar gives.
std::variant<Opts, ParseExit> parse_opts(const std::vector<std::string>& args) {
  std::vector<std::string> path;
  Parse parse = parse_with(args, path);
  if (parse.is_version) return std::move(parse.result);
  // Each round goes one level down: the arguments bound the rounds.
  while (parse.placeholder && path.size() < args.size()) {
    path.push_back(*parse.placeholder);
    parse = parse_with(args, path);
    if (!parse.placeholder && parse.at_leaf) return std::move(parse.result);
  }
  return parse_opts_whole_tree(args);
}

std::variant<Opts, ParseExit> parse_opts_whole_tree(const std::vector<std::string>& args) {
  return parse_with(args, std::nullopt).result;
}

}  // namespace qel::cli
