/*
 * Declares command-line arguments on CLI11 apps and reads them back after the parse. It also
 * builds usage, help and error messages from those apps. A DeclaredArg keeps a declare_on function
 * that adds its options to an app, and GrammarScope replays inherited declarations on each new
 * command. An argument can therefore have one Level per command it lives on, and reading uses the
 * deepest level where it was given. Options get no callback and keep every occurrence, so counts,
 * repeats and text validity are checked here after the parse. Errors are returned as a UsageError
 * that carries the command's usage line.
 */
#include "qel_cli/src/commands/grammar.h"

#include <algorithm>
#include <cctype>
#include <map>

#include "qel_cli/src/parse/joined_values.h"
#include "qel_cli/src/utils/lossy_utf8.h"

namespace qel::cli {
namespace {

// Sums the occurrences of the name and its hidden aliases on one command. For example, `--format a
// --fmt b` counts 2.
std::size_t level_count(const DeclaredArg::Level& level) {
  std::size_t count = 0;
  for (const CLI::Option* option : level.options) count += option->count();
  return count;
}

// Options hidden from help keep an empty group.
void hide(CLI::Option* option) { option->group(""); }

// Texts are gathered after the parse: no callback, every occurrence kept.
CLI::Option* add_raw_option(CLI::App& app, const std::string& names, const std::string& help) {
  CLI::Option* option = app.add_option(names, CLI::callback_t{}, help, false);
  option->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
  return option;
}

std::string join(const std::vector<std::string_view>& items) {
  std::string out;
  for (std::string_view item : items) {
    if (!out.empty()) out += ", ";
    out += item;
  }
  return out;
}

}  // namespace

// Searches from the most recently added level backwards and returns the first level with any
// occurrence. Returns null when the argument was given nowhere.
const DeclaredArg::Level* DeclaredArg::deepest_given() const {
  for (auto it = levels.rbegin(); it != levels.rend(); ++it) {
    if (level_count(*it) > 0) return &*it;
  }
  return nullptr;
}

// Counts only at the deepest given level. Occurrences on outer commands are ignored once the
// argument is also given deeper.
std::size_t DeclaredArg::count() const {
  const Level* level = deepest_given();
  return level == nullptr ? 0 : level_count(*level);
}

// Unlike count, this checks every level. A single-value argument given once each on two commands
// is not a repeat, but twice on one command is, and the error names that command.
const CLI::App* DeclaredArg::repeated_on() const {
  if (takes_many) return nullptr;
  for (const Level& level : levels) {
    if (level_count(level) > 1) return level.app;
  }
  return nullptr;
}

std::vector<std::string> DeclaredArg::values() const {
  std::vector<std::string> out;
  const Level* level = deepest_given();
  if (level == nullptr) return out;
  // A name and its hidden aliases are options of their own: their values are merged in the
  // order they were given, one value per occurrence.
  std::map<const CLI::Option*, std::size_t> taken;
  // Each option's entry is the index of its next result not yet taken.
  for (const CLI::Option* option : level->options) taken[option] = 0;
  // parse_order lists an option once per occurrence. Each listing takes that option's next result,
  // so `--fmt a --format b` yields a then b.
  for (const CLI::Option* given : level->app->parse_order()) {
    auto next = taken.find(given);
    // Skips options of other levels and occurrences whose results are already used up.
    if (next == taken.end() || next->second >= given->results().size()) continue;
    out.push_back(given_value(given->results()[next->second++]));
  }
  // Results the parse-order pass did not reach are appended option by option, so no value is
  // dropped.
  for (const CLI::Option* option : level->options) {
    const auto& results = option->results();
    for (std::size_t i = taken[option]; i < results.size(); ++i) {
      out.push_back(given_value(results[i]));
    }
  }
  return out;
}

CLI::App& GrammarScope::add_command(CLI::App& parent, std::string_view name, std::string_view about,
                                    const NameList& aliases, bool hidden,
                                    std::vector<std::string> own_names) {
  // Aliases that are empty are skipped, and a hidden command gets an empty group.
  CLI::App* app = parent.add_subcommand(std::string(name), std::string(about));
  for (std::string_view alias : aliases) {
    if (!alias.empty()) app->alias(std::string(alias));
  }
  if (hidden) app->group("");
  // The command's own names are set only while inherited declarations run, so each of them can ask
  // is_shadowed and skip a name the new command declares itself.
  shadowed_ = std::move(own_names);
  for (const auto& declare : inherited_) declare(*app);
  shadowed_.clear();
  return *app;
}

bool GrammarScope::is_shadowed(std::string_view name) const {
  return std::find(shadowed_.begin(), shadowed_.end(), name) != shadowed_.end();
}

bool GrammarScope::is_expanded(const CLI::App& parent, std::string_view name) const {
  // With no expanded path, every command counts as expanded.
  if (!expanded_) return true;
  // Only a command on the path has its commands declared, so `parent` is on it too.
  std::size_t level = 0;
  // Counts the ancestors of `parent`. The root gives 0 and is compared with the first entry of the
  // path.
  for (const CLI::App* up = parent.get_parent(); up != nullptr; up = up->get_parent()) ++level;
  return level < expanded_->size() && (*expanded_)[level] == name;
}

void GrammarScope::add_placeholder(CLI::App& parent, std::string_view name,
                                   std::string_view about, const NameList& aliases, bool hidden) {
  CLI::App* app = parent.add_subcommand(std::string(name), std::string(about));
  for (std::string_view alias : aliases) {
    if (!alias.empty()) app->alias(std::string(alias));
  }
  if (hidden) app->group("");
  // CLI11 stops parsing at a prefix command and leaves the remaining words unparsed.
  app->prefix_command();
  // Kept so that chosen_placeholder can tell which placeholder the parse reached.
  placeholders_.push_back(app);
}

std::optional<std::string> GrammarScope::chosen_placeholder() const {
  for (const CLI::App* app : placeholders_) {
    // Returns the first parsed placeholder's name, or nothing if none was chosen.
    if (app->parsed()) return app->get_name();
  }
  return std::nullopt;
}

std::string command_path(const CLI::App& app) {
  std::string path = app.get_name();
  for (const CLI::App* up = app.get_parent(); up != nullptr; up = up->get_parent()) {
    // Prepends each ancestor's name, giving for example "get account" under its root's name.
    path = up->get_name() + " " + path;
  }
  return path;
}

std::string usage_line(const CLI::App& app) {
  std::string usage = "Usage: " + command_path(app);
  bool has_options = false;
  std::string positionals;
  for (const CLI::Option* option : app.get_options()) {
    if (!option->get_positional()) {
      // Only options shown in help add "[OPTIONS]"; hidden aliases have an empty group and do not.
      has_options = has_options || !option->get_group().empty();
      continue;
    }
    const std::string name = option->get_name(true, false);
    // A multi-value positional shows as "[NAME]...". A required one, including those moved to the
    // required group, shows as "<NAME>". Any other shows as "[NAME]".
    if (option->get_expected_max() > 1) {
      positionals += " [" + name + "]...";
    } else if (grammar::is_required_positional(*option)) {
      positionals += " <" + name + ">";
    } else {
      positionals += " [" + name + "]";
    }
  }
  if (has_options) usage += " [OPTIONS]";
  usage += positionals;
  // "<COMMAND>" is added only when at least one subcommand is visible in help.
  if (!app.get_subcommands([](const CLI::App* sub) { return !sub->get_group().empty(); }).empty()) {
    usage += " <COMMAND>";
  }
  return usage;
}

namespace grammar {

std::shared_ptr<DeclaredArg> declare_option(CLI::App& app, std::string_view long_name,
                                            char short_char, std::string_view value_name,
                                            const NameList& hidden_aliases, const std::string& help,
                                            bool takes_many) {
  auto arg = std::make_shared<DeclaredArg>();
  arg->long_name = long_name;
  // For example "--format <FORMAT>". This display text names the argument in error messages.
  arg->display = std::string(long_name) + " <" + std::string(value_name) + ">";
  arg->takes_many = takes_many;
  // For example "-f,--format". A short_char of 0 means the argument has no short name.
  const std::string names =
      (short_char != 0 ? std::string("-") + short_char + "," : std::string()) +
      std::string(long_name);
  const std::string value_text = "<" + std::string(value_name) + ">";
  // Everything is captured by value so the declaration can be replayed on other commands after
  // this call returns.
  arg->declare_on = [names, value_text, help, hidden_aliases](CLI::App& on) {
    DeclaredArg::Level level{&on, {add_raw_option(on, names, help)}};
    level.options.front()->option_text(value_text);
    for (std::string_view alias : hidden_aliases) {
      if (alias.empty()) continue;
      // Each hidden alias is an option of its own without help text, and values() merges its
      // values back in.
      level.options.push_back(add_raw_option(on, std::string(alias), ""));
      hide(level.options.back());
    }
    return level;
  };
  // The first level always belongs to the app the argument is declared on.
  arg->levels.push_back(arg->declare_on(app));
  return arg;
}

std::shared_ptr<DeclaredArg> declare_flag(CLI::App& app, std::string_view long_name,
                                          char short_char, const NameList& hidden_aliases,
                                          const std::string& help) {
  auto arg = std::make_shared<DeclaredArg>();
  arg->long_name = long_name;
  arg->display = std::string(long_name);
  const std::string names =
      (short_char != 0 ? std::string("-") + short_char + "," : std::string()) +
      std::string(long_name);
  arg->declare_on = [names, help, hidden_aliases](CLI::App& on) {
    DeclaredArg::Level level{&on, {on.add_flag(names, help)}};
    for (std::string_view alias : hidden_aliases) {
      if (alias.empty()) continue;
      level.options.push_back(on.add_flag(std::string(alias)));
      hide(level.options.back());
    }
    for (CLI::Option* option : level.options) {
      // TakeAll keeps each occurrence, which is what lets count and repeated_on see repeats.
      option->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    }
    return level;
  };
  arg->levels.push_back(arg->declare_on(app));
  return arg;
}

std::shared_ptr<DeclaredArg> declare_positional(CLI::App& app, std::string_view value_name,
                                                const std::string& help, bool required,
                                                bool takes_many) {
  auto arg = std::make_shared<DeclaredArg>();
  arg->long_name = value_name;
  arg->display = "<" + std::string(value_name) + ">";
  arg->takes_many = takes_many;
  const std::string name(value_name);
  arg->declare_on = [name, help, required, takes_many](CLI::App& on) {
    CLI::Option* option = add_raw_option(on, name, help);
    // Required only for the usage line: the reader reports a missing value itself.
    option->required(required);
    // A many-valued positional accepts from zero to unlimited words.
    if (takes_many) option->expected(0, CLI::detail::expected_max_vector_size)->allow_extra_args();
    return DeclaredArg::Level{&on, {option}};
  };
  arg->levels.push_back(arg->declare_on(app));
  return arg;
}

void hide_from_help(DeclaredArg& arg) {
  // Hides the argument on every command it was declared on, not only the first.
  for (const DeclaredArg::Level& level : arg.levels) {
    for (CLI::Option* option : level.options) hide(option);
  }
}

std::string help_text(std::string_view help, std::optional<std::string_view> default_text,
                      const std::vector<std::string_view>& possible_values) {
  std::string text(help);
  // A space separates the parts only after existing text. For example "Set format" with default
  // raw gives "Set format [default: raw]".
  const auto add = [&](const std::string& part) { text += (text.empty() ? "" : " ") + part; };
  if (default_text) add("[default: " + std::string(*default_text) + "]");
  if (!possible_values.empty()) add("[possible values: " + join(possible_values) + "]");
  return text;
}

std::string short_option_name(char short_char) {
  if (short_char == 0) return {};
  return std::string("-") + short_char;
}

std::string value_name_of(std::string_view long_name) {
  while (!long_name.empty() && long_name.front() == '-') long_name.remove_prefix(1);
  std::string name;
  for (char c : long_name) {
    name.push_back(c == '-' ? '_' : static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
  }
  return name;
}

UsageError usage_error(const CLI::App& app, std::string message) {
  return {std::move(message), usage_line(app)};
}

UsageError invalid_value(const CLI::App& app, const DeclaredArg& arg, std::string_view text,
                         const std::string& reason,
                         const std::vector<std::string_view>& possible_values) {
  // An error line reaches terminals, logs and CI output: a secret is named, never shown.
  std::string message = arg.is_secret
                            ? "invalid value for '" + arg.display + "'"
                            : "invalid value '" + std::string(text) + "' for '" + arg.display + "'";
  if (!reason.empty()) message += ": " + reason;
  // Possible values go on a second, indented line.
  if (!possible_values.empty()) message += "\n  [possible values: " + join(possible_values) + "]";
  return usage_error(app, std::move(message));
}

UsageResult<void> check_text(const CLI::App& fallback, const DeclaredArg& arg,
                             const std::vector<std::string_view>& possible_values) {
  // Only text-valued arguments are checked for UTF-8 faults.
  if (arg.value_kind != DeclaredArg::ValueKind::Text) return {};
  for (const std::string& text : arg.values()) {
    // The first faulty value ends the check. It is shown converted lossily, unless the argument is
    // secret.
    if (auto fault = find_utf8_fault(text)) {
      return tl::unexpected(invalid_value(app_of(arg, fallback), arg, to_lossy_utf8(text),
                                          utf8_fault_message(*fault), possible_values));
    }
  }
  return {};
}

UsageError missing_required(const CLI::App& app, const DeclaredArg& arg) {
  return missing_required(app, std::vector<const DeclaredArg*>{&arg});
}

UsageError missing_required(const CLI::App& app, const std::vector<const DeclaredArg*>& args) {
  std::string message = "the following required arguments were not provided:";
  for (const DeclaredArg* arg : args) message += "\n  " + arg->display;
  return usage_error(app, std::move(message));
}

const CLI::App& app_of(const DeclaredArg& arg, const CLI::App& fallback) {
  const DeclaredArg::Level* level = arg.deepest_given();
  // The fallback app is used when the argument was given nowhere.
  return level != nullptr ? *level->app : fallback;
}

UsageError repeated(const CLI::App& app, const DeclaredArg& arg) {
  return usage_error(app, "the argument '" + arg.display + "' cannot be used multiple times");
}

UsageError conflict(const CLI::App& app, const DeclaredArg& a, const DeclaredArg& b) {
  return usage_error(app,
                     "the argument '" + a.display + "' cannot be used with '" + b.display + "'");
}

UsageError missing_one_of(const CLI::App& app, const std::vector<const DeclaredArg*>& group) {
  std::string names;
  // For example "<--a|--b>": one of these must be given.
  for (const DeclaredArg* arg : group) names += (names.empty() ? "" : "|") + arg->display;
  return usage_error(app, "the following required arguments were not provided:\n  <" + names + ">");
}

const CLI::App* chosen_subcommand(const CLI::App& app) {
  // After a parse, CLI11 lists only the subcommands that were used; the first one is taken.
  auto chosen = app.get_subcommands();
  return chosen.empty() ? nullptr : chosen.front();
}

namespace {

// Marks help commands; the footer is not shown by our help pages.
constexpr const char* k_help_marker = "help command";

}  // namespace

void add_help_command(CLI::App& app) {
  CLI::App* help =
      app.add_subcommand("help", "Print this message or the help of the given subcommand(s)");
  // The footer is what marks this command, so a user command named "help" is not taken for it.
  help->footer(k_help_marker);
  help->add_option("COMMAND", CLI::callback_t{}, "Print help for the subcommand(s)", false)
      ->expected(0, CLI::detail::expected_max_vector_size)
      ->allow_extra_args();
}

// The group of a positional argument that is required, though CLI11 is not told so.
constexpr const char* k_required_group = "required arguments";

void put_subcommands_first(CLI::App& app) {
  for (CLI::Option* option : app.get_options([](const CLI::Option*) { return true; })) {
    if (!option->get_positional() || !option->get_required()) continue;
    // CLI11 would take the subcommand's word as this argument's value.
    option->required(false);
    // A visible positional moves to the required group so that usage lines and
    // is_required_positional still treat it as required.
    if (!option->get_group().empty()) option->group(k_required_group);
  }
}

bool is_required_positional(const CLI::Option& option) {
  // Recognises both positionals still marked required and those put_subcommands_first moved into
  // the required group.
  return option.get_required() || option.get_group() == k_required_group;
}

bool is_help_command(const CLI::App& app) {
  return app.get_name() == "help" && app.get_footer() == k_help_marker;
}

UsageResult<const CLI::App*> help_target(const CLI::App& help) {
  const CLI::App* target = help.get_parent();
  // Each given word goes one command deeper. For example, `help get account` goes from the parent
  // to get, then to account.
  for (const std::string& stored : help.get_option("COMMAND")->results()) {
    const std::string name = given_value(stored);
    const CLI::App* next = nullptr;
    for (const CLI::App* sub : target->get_subcommands([](const CLI::App*) { return true; })) {
      // The help command is listed among the commands, so it names itself too.
      if (sub->check_name(name)) next = sub;
    }
    if (next == nullptr) {
      // The error is raised against the deepest command reached so far.
      return tl::unexpected(usage_error(*target, "unrecognized subcommand '" + name + "'"));
    }
    target = next;
  }
  return target;
}

UsageError missing_subcommand(const CLI::App& app) {
  std::vector<std::string_view> names;
  for (const CLI::App* sub :
       app.get_subcommands([](const CLI::App* s) { return !s->get_group().empty(); })) {
    // Hidden commands and the help command are left out of the listed names.
    if (!is_help_command(*sub)) names.push_back(sub->get_name());
  }
  return usage_error(app, "'" + command_path(app) +
                              "' requires a subcommand but one was not provided\n  [subcommands: " +
                              join(names) + "]");
}

}  // namespace grammar
}  // namespace qel::cli
