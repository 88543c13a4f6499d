#pragma once

// The arguments of the command line on CLI11: declaring them, what was given, and the texts of
// usage errors. Included only by .cc files: it brings in CLI11.
//
// Every argument is declared without a target; after CLI11 has parsed, each record reads its
// arguments in declaration order (record_reader.h), so that the checks (repeated use,
// conflicts, requirements, missing values, value parsing) and their texts are ours and come in
// one order. A global argument is declared again on every command below its own, and the
// deepest use counts.

#include <CLI/CLI.hpp>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "qel_cli/src/commands/cli_value.h"
#include "qel_cli/src/commands/command_line.h"
#include "qel_cli/src/commands/declare.h"
#include "qel_cli/src/commands/usage_error.h"

namespace qel::cli {

// One argument as declared on one or more commands (more for a global one): on each command its
// main name and its hidden aliases.
struct DeclaredArg {
  // The argument's options on one command, main name first.
  struct Level {
    const CLI::App* app;
    std::vector<CLI::Option*> options;
  };

  // What the argument's values are: none (a flag), text (UTF-8 only), or a path (any bytes).
  enum class ValueKind { None, Text, Path };

  std::string long_name;  // "--to"; for a positional its value name
  std::string display;    // "--to <TO>", "--no-tls", "<DATA>"
  bool takes_many = false;
  ValueKind value_kind = ValueKind::None;
  bool is_secret = false;  // an error about a value names the argument, never the value
  // Declares the argument on one more command (a global one below its own).
  std::function<Level(CLI::App&)> declare_on;
  std::vector<Level> levels;

  // The deepest command where it was given; null when it was not given.
  const Level* deepest_given() const;
  // How often it was given there (0: not given).
  std::size_t count() const;
  // The command where a single-valued argument was given more than once, if any.
  const CLI::App* repeated_on() const;
  // The texts given on the deepest command where it was given.
  std::vector<std::string> values() const;
};

// The state of one command line while it is declared.
class GrammarScope {
 public:
  // Declares a subcommand below `parent`, with the globals of the commands above it except
  // those whose long or short name the command declares itself (`own_names`: "--x", "-x").
  CLI::App& add_command(CLI::App& parent, std::string_view name, std::string_view about,
                        const NameList& aliases, bool hidden,
                        std::vector<std::string> own_names = {});
  // Whether the command being added declares `name` ("--x" or "-x") itself.
  bool is_shadowed(std::string_view name) const;
  // Makes `declare` run on every command added from now on, until `restore` drops it when the
  // command that declared it is done.
  void inherit(std::function<void(CLI::App&)> declare) { inherited_.push_back(std::move(declare)); }
  // The number of inherited declarations, to restore when a command is done.
  std::size_t depth() const { return inherited_.size(); }
  void restore(std::size_t depth) { inherited_.resize(depth); }

  // Every command is declared whole unless this is called: then only the commands on `path`
  // (names from the top level down) are declared whole, and every other command below the top
  // level or below one of them is only a placeholder (see add_placeholder). An empty path makes
  // every top-level command a placeholder.
  void expand_only(std::vector<std::string> path) { expanded_ = std::move(path); }
  // Whether the command `name` below `parent` is declared whole.
  bool is_expanded(const CLI::App& parent, std::string_view name) const;
  // Declares a command by its name, hidden aliases and about text alone: it takes whatever
  // follows its name unread, and tells which command the arguments chose.
  void add_placeholder(CLI::App& parent, std::string_view name, std::string_view about,
                       const NameList& aliases, bool hidden);
  // The name of the placeholder that the parse reached, if any.
  std::optional<std::string> chosen_placeholder() const;

  // Makes every argument declared from now on be kept in `listed`, in declaration order, for a
  // tool that lists the grammar. A run of the program lists nothing: it pays one test for each
  // argument, and neither a copy nor an allocation.
  void list_arguments(std::vector<std::shared_ptr<const DeclaredArg>>& listed) {
    listed_ = &listed;
  }
  // Called for each argument declared on one of the commands.
  void add_argument(const std::shared_ptr<const DeclaredArg>& arg) {
    if (listed_ != nullptr) listed_->push_back(arg);
  }

 private:
  std::vector<std::function<void(CLI::App&)>> inherited_;
  std::vector<std::string> shadowed_;  // the own names of the command being added
  std::optional<std::vector<std::string>> expanded_;
  std::vector<const CLI::App*> placeholders_;
  std::vector<std::shared_ptr<const DeclaredArg>>* listed_ = nullptr;
};

// The usage line of `app`: "Usage: qel convert id [OPTIONS] <DATA>".
std::string usage_line(const CLI::App& app);
// The command's path of names from the program on: "qel convert id".
std::string command_path(const CLI::App& app);

namespace grammar {

// The help group of the global options a command inherits.
inline constexpr const char* k_inherited_group = "Global options";

// Declares one option, flag or positional on `app`; the returned record gathers its uses.
std::shared_ptr<DeclaredArg> declare_option(CLI::App& app, std::string_view long_name,
                                            char short_char, std::string_view value_name,
                                            const NameList& hidden_aliases, const std::string& help,
                                            bool takes_many);
std::shared_ptr<DeclaredArg> declare_flag(CLI::App& app, std::string_view long_name,
                                          char short_char, const NameList& hidden_aliases,
                                          const std::string& help);
std::shared_ptr<DeclaredArg> declare_positional(CLI::App& app, std::string_view value_name,
                                                const std::string& help, bool required,
                                                bool takes_many);

// Leaves every name of the argument out of help; it is still accepted.
void hide_from_help(DeclaredArg& arg);

// "-x" for the short name x; empty for 0 (no short name).
std::string short_option_name(char short_char);

// The help line of an argument: its text, then "[default: x]" and "[possible values: a, b]".
std::string help_text(std::string_view help, std::optional<std::string_view> default_text,
                      const std::vector<std::string_view>& possible_values);
// "FILE_PATH" for "--file-path".
std::string value_name_of(std::string_view long_name);

UsageError usage_error(const CLI::App& app, std::string message);
// "invalid value 'x' for '--to <TO>': reason"; for a secret "invalid value for '--password
// <PASSWORD>': reason", without the text.
UsageError invalid_value(const CLI::App& app, const DeclaredArg& arg, std::string_view text,
                         const std::string& reason,
                         const std::vector<std::string_view>& possible_values);
// The refusal of the first value of a text argument that is not UTF-8, if any: an invalid value
// shown in its lossy reading (a secret not at all), with where the text breaks.
UsageResult<void> check_text(const CLI::App& fallback, const DeclaredArg& arg,
                             const std::vector<std::string_view>& possible_values);
UsageError missing_required(const CLI::App& app, const DeclaredArg& arg);
// The same for several arguments, each on a line of its own.
UsageError missing_required(const CLI::App& app, const std::vector<const DeclaredArg*>& args);
UsageError repeated(const CLI::App& app, const DeclaredArg& arg);
// The command whose usage line an error about `arg` shows: where it was given, else `fallback`.
const CLI::App& app_of(const DeclaredArg& arg, const CLI::App& fallback);
UsageError conflict(const CLI::App& app, const DeclaredArg& a, const DeclaredArg& b);
// The refusal of a command line that gives none of a group of which one is required.
UsageError missing_one_of(const CLI::App& app, const std::vector<const DeclaredArg*>& group);
// The parsed subcommand of `app`, if any.
const CLI::App* chosen_subcommand(const CLI::App& app);

// The refusal of a command given without the subcommand it needs.
UsageError missing_subcommand(const CLI::App& app);

// Adds "help [COMMAND]...", which prints the help of the command it names below `app`.
void add_help_command(CLI::App& app);
// Lets a word that names one of the subcommands of `app` choose that subcommand even while a
// required positional argument of `app` has no value yet: the reader still reports it missing,
// and the usage line still shows it required.
void put_subcommands_first(CLI::App& app);
// Whether a positional argument is required (see put_subcommands_first).
bool is_required_positional(const CLI::Option& option);
// Whether `app` is such a help command.
bool is_help_command(const CLI::App& app);
// The command that a parsed help command names, or the refusal of a name it does not know.
UsageResult<const CLI::App*> help_target(const CLI::App& help);

template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};
template <class T>
struct IsVector : std::false_type {};
template <class T>
struct IsVector<std::vector<T>> : std::true_type {};
// A repeatable argument whose field tells "not given" (absent) from "given" (a list).
template <class T>
struct IsOptionalVector : std::false_type {};
template <class T>
struct IsOptionalVector<std::optional<std::vector<T>>> : std::true_type {};

// The type one argument text is read as.
template <class V>
struct ItemOf {
  using type = V;
};
template <class T>
struct ItemOf<std::optional<T>> {
  using type = T;
};
template <class T>
struct ItemOf<std::vector<T>> {
  using type = T;
};
template <class T>
struct ItemOf<std::optional<std::vector<T>>> {
  using type = T;
};

template <class T>
std::vector<std::string_view> possible_values_of() {
  if constexpr (HasPossibleValues<T>) {
    auto values = CliValue<T>::possible_values();
    return {values.begin(), values.end()};
  } else {
    return {};
  }
}

// Parses one text as T, or the usage error naming the argument.
template <class T>
UsageResult<T> parse_text(const CLI::App& app, const DeclaredArg& arg, const std::string& text) {
  static_assert(CliReadable<T>, "CliValue<T> is missing for this field type");
  // Values that are not UTF-8 were refused before (check_text), unless they name a file.
  auto value = CliValue<T>::parse(text);
  if (!value)
    return tl::unexpected(invalid_value(app, arg, text, value.error(), possible_values_of<T>()));
  return std::move(*value);
}

}  // namespace grammar

}  // namespace qel::cli
