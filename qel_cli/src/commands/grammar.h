#pragma once

// Binds the command-line descriptions of records (command_line.h) to CLI11 and reads the typed
// records back after a successful parse. Included only by .cc files: it brings in CLI11.
//
// Every argument is declared without a target; after CLI11 has parsed, each record reads its
// arguments in declaration order, so that the checks (repeated use, conflicts, requirements,
// missing values, value parsing) and their texts are ours and come in one order. A global
// argument is declared again on every command below its own, and the deepest use counts.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include <CLI/CLI.hpp>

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

  std::string long_name;  // "--to"; for a positional its value name
  std::string display;    // "--to <TO>", "--no-tls", "<DATA>"
  bool takes_many = false;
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
  // Declares a subcommand below `parent`, with the globals of the commands above it.
  CLI::App& add_command(CLI::App& parent, std::string_view name, std::string_view about,
                        const NameList& aliases, bool hidden);
  // Makes `declare` run on every command added from now on, until `restore` drops it when the
  // command that declared it is done.
  void inherit(std::function<void(CLI::App&)> declare) { inherited_.push_back(std::move(declare)); }
  // The number of inherited declarations, to restore when a command is done.
  std::size_t depth() const { return inherited_.size(); }
  void restore(std::size_t depth) { inherited_.resize(depth); }

 private:
  std::vector<std::function<void(CLI::App&)>> inherited_;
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
                                            const NameList& hidden_aliases,
                                            const std::string& help, bool takes_many);
std::shared_ptr<DeclaredArg> declare_flag(CLI::App& app, std::string_view long_name,
                                          char short_char, const NameList& hidden_aliases,
                                          const std::string& help);
std::shared_ptr<DeclaredArg> declare_positional(CLI::App& app, std::string_view value_name,
                                                const std::string& help, bool required,
                                                bool takes_many);

// The help line of an argument: its text, then "[default: x]" and "[possible values: a, b]".
std::string help_text(std::string_view help, std::string_view default_text,
                      const std::vector<std::string_view>& possible_values);
// "FILE_PATH" for "--file-path".
std::string value_name_of(std::string_view long_name);

UsageError usage_error(const CLI::App& app, std::string message);
UsageError invalid_value(const CLI::App& app, const DeclaredArg& arg, std::string_view text,
                         const std::string& reason,
                         const std::vector<std::string_view>& possible_values);
UsageError missing_required(const CLI::App& app, const DeclaredArg& arg);
UsageError repeated(const CLI::App& app, const DeclaredArg& arg);
// The command whose usage line an error about `arg` shows: where it was given, else `fallback`.
const CLI::App& app_of(const DeclaredArg& arg, const CLI::App& fallback);
UsageError conflict(const CLI::App& app, const DeclaredArg& a, const DeclaredArg& b);
// The parsed subcommand of `app`, if any.
const CLI::App* chosen_subcommand(const CLI::App& app);

// Adds "help [COMMAND]...", which prints the help of the command it names below `app`.
void add_help_command(CLI::App& app);
// Whether `app` is such a help command.
bool is_help_command(const CLI::App& app);
// The command that a parsed help command names, or the refusal of a name it does not know.
UsageResult<const CLI::App*> help_target(const CLI::App& help);

template <class T> struct IsOptional : std::false_type {};
template <class T> struct IsOptional<std::optional<T>> : std::true_type {};
template <class T> struct IsVector : std::false_type {};
template <class T> struct IsVector<std::vector<T>> : std::true_type {};

// The type one argument text is read as.
template <class V>
struct ItemOf { using type = V; };
template <class T>
struct ItemOf<std::optional<T>> { using type = T; };
template <class T>
struct ItemOf<std::vector<T>> { using type = T; };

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
  auto value = CliValue<T>::parse(text);
  if (!value) return tl::unexpected(invalid_value(app, arg, text, value.error(), possible_values_of<T>()));
  return std::move(*value);
}

}  // namespace grammar

template <class C>
ChoiceReader<C> declare_choice(CLI::App& app, GrammarScope& scope);

// Declares the arguments of record R on `app` and reads R back after the parse.
template <class R>
class RecordReader {
 public:
  template <class Desc>
  RecordReader(CLI::App& app, const Desc& desc, GrammarScope& scope) : app_(&app) {
    const std::size_t depth = scope.depth();
    // Options first, then the subcommands, which inherit the global options of this command.
    std::apply([&](const auto&... arg) { (declare_arg(arg, scope), ...); }, desc.arguments);
    std::apply([&](const auto&... arg) { (declare_choices(arg, scope), ...); }, desc.arguments);
    scope.restore(depth);
  }

  // The record of a successful parse, or the first usage error in declaration order.
  UsageResult<R> read() const {
    for (const auto& check : checks_) {
      if (auto ok = check(); !ok) return tl::unexpected(std::move(ok.error()));
    }
    R record{};
    for (const auto& step : steps_) {
      if (auto ok = step(record); !ok) return tl::unexpected(std::move(ok.error()));
    }
    return record;
  }

 private:
  using Step = std::function<UsageResult<void>(R&)>;

  template <class Arg>
  void add_common_checks(const Arg& arg, const std::shared_ptr<DeclaredArg>& declared) {
    named_.push_back(declared);
    checks_.push_back([declared]() -> UsageResult<void> {
      if (const CLI::App* on = declared->repeated_on()) {
        return tl::unexpected(grammar::repeated(*on, *declared));
      }
      return {};
    });
    for (std::string_view other : arg.common.conflicts) {
      if (other.empty()) continue;
      checks_.push_back([this, declared, other = std::string(other)]() -> UsageResult<void> {
        const DeclaredArg* found = named(other);
        if (found != nullptr && declared->count() > 0 && found->count() > 0) {
          return tl::unexpected(grammar::conflict(grammar::app_of(*found, *app_), *declared, *found));
        }
        return {};
      });
    }
    for (std::string_view needed : arg.common.requirements) {
      if (needed.empty()) continue;
      checks_.push_back([this, declared, needed = std::string(needed)]() -> UsageResult<void> {
        const DeclaredArg* found = named(needed);
        if (found != nullptr && declared->count() > 0 && found->count() == 0) {
          return tl::unexpected(grammar::missing_required(grammar::app_of(*declared, *app_), *found));
        }
        return {};
      });
    }
  }

  // Keeps a global argument's declarations coming on the commands below.
  template <class Arg>
  void inherit_if_global(const Arg& arg, const std::shared_ptr<DeclaredArg>& declared,
                         GrammarScope& scope) {
    if (!arg.common.is_global) return;
    scope.inherit([declared](CLI::App& below) {
      declared->levels.push_back(declared->declare_on(below));
      // Listed after the command's own options in its help.
      for (CLI::Option* option : declared->levels.back().options) {
        if (!option->get_group().empty()) option->group(grammar::k_inherited_group);
      }
    });
  }

  const DeclaredArg* named(const std::string& long_name) const {
    for (const auto& arg : named_) {
      if (arg->long_name == long_name) return arg.get();
    }
    return nullptr;
  }

  template <class O, class V>
  void declare_arg(const OptionArg<O, V>& arg, GrammarScope& scope) {
    using Item = typename grammar::ItemOf<V>::type;
    constexpr bool many = grammar::IsVector<V>::value;
    const std::string value_name = arg.value_label.empty() ? grammar::value_name_of(arg.long_name)
                                                           : std::string(arg.value_label);
    auto declared = grammar::declare_option(
        *app_, arg.long_name, arg.short_char, value_name, arg.hidden_aliases,
        grammar::help_text(arg.common.help_text, arg.default_text, grammar::possible_values_of<Item>()),
        many);
    add_common_checks(arg, declared);
    inherit_if_global(arg, declared, scope);
    const CLI::App* app = app_;
    const std::string default_text(arg.default_text);
    steps_.push_back([app, declared, member = arg.member, default_text](R& record) -> UsageResult<void> {
      std::vector<std::string> texts = declared->values();
      if constexpr (many) {
        for (const auto& text : texts) {
          auto item = grammar::parse_text<Item>(*app, *declared, text);
          if (!item) return tl::unexpected(std::move(item.error()));
          (record.*member).push_back(std::move(*item));
        }
        return {};
      } else {
        if (texts.empty()) {
          if (!default_text.empty()) {
            texts.push_back(default_text);
          } else if constexpr (grammar::IsOptional<V>::value) {
            return {};
          } else {
            return tl::unexpected(grammar::missing_required(*app, *declared));
          }
        }
        auto item = grammar::parse_text<Item>(*app, *declared, texts.back());
        if (!item) return tl::unexpected(std::move(item.error()));
        record.*member = std::move(*item);
        return {};
      }
    });
  }

  template <class O>
  void declare_arg(const FlagArg<O>& arg, GrammarScope& scope) {
    auto declared = grammar::declare_flag(*app_, arg.long_name, arg.short_char, arg.hidden_aliases,
                                          std::string(arg.common.help_text));
    add_common_checks(arg, declared);
    inherit_if_global(arg, declared, scope);
    steps_.push_back([declared, member = arg.member](R& record) -> UsageResult<void> {
      record.*member = declared->count() > 0;
      return {};
    });
  }

  template <class O, class V>
  void declare_arg(const PositionalArg<O, V>& arg, GrammarScope& scope) {
    using Item = typename grammar::ItemOf<V>::type;
    constexpr bool many = grammar::IsVector<V>::value;
    constexpr bool optional = grammar::IsOptional<V>::value || many;
    auto declared = grammar::declare_positional(
        *app_, arg.value_label,
        grammar::help_text(arg.common.help_text, {}, grammar::possible_values_of<Item>()),
        !optional, many);
    add_common_checks(arg, declared);
    inherit_if_global(arg, declared, scope);
    const CLI::App* app = app_;
    steps_.push_back([app, declared, member = arg.member](R& record) -> UsageResult<void> {
      const std::vector<std::string> texts = declared->values();
      if (texts.empty()) {
        if constexpr (optional) {
          return {};
        } else {
          return tl::unexpected(grammar::missing_required(*app, *declared));
        }
      }
      for (const auto& text : texts) {
        auto item = grammar::parse_text<Item>(*app, *declared, text);
        if (!item) return tl::unexpected(std::move(item.error()));
        if constexpr (many) {
          (record.*member).push_back(std::move(*item));
        } else {
          record.*member = std::move(*item);
        }
      }
      return {};
    });
  }

  template <class O, class V>
  void declare_arg(const SubcommandsArg<O, V>&, GrammarScope&) {}

  template <class Arg>
  void declare_choices(const Arg&, GrammarScope&) {}

  template <class O, class V>
  void declare_choices(const SubcommandsArg<O, V>& arg, GrammarScope& scope) {
    app_->require_subcommand(0, 1);
    ChoiceReader<V> reader;
    if constexpr (requires { declare_command_line(Tag<V>{}, *app_, scope); }) {
      reader = declare_command_line(Tag<V>{}, *app_, scope);  // a family compiled on its own
    } else {
      reader = declare_choice<V>(*app_, scope);
    }
    steps_.push_back([reader = std::move(reader), member = arg.member](R& record) -> UsageResult<void> {
      auto value = reader();
      if (!value) return tl::unexpected(std::move(value.error()));
      record.*member = std::move(*value);
      return {};
    });
  }

  CLI::App* app_;
  std::vector<std::shared_ptr<DeclaredArg>> named_;
  std::vector<std::function<UsageResult<void>()>> checks_;
  std::vector<Step> steps_;
};

namespace grammar {

// The reader of a missing or unexpected subcommand below `app`: help or a usage error, decided
// by the caller that sees the whole command line (see opts.cc).
UsageError missing_subcommand(const CLI::App& app);

// Declares alternative `A` of a choice as a subcommand; its reader builds the choice value.
template <class C, class A>
std::pair<CLI::App*, ChoiceReader<C>> declare_alternative(CLI::App& parent, GrammarScope& scope) {
  constexpr auto desc = command_line(Tag<A>{});
  CLI::App& app = scope.add_command(parent, desc.name, desc.about, desc.aliases, desc.is_hidden);
  if (desc.is_pending) {
    // The family's own grammar has not landed: anything after its name is taken as it is.
    app.allow_extras();
    return {&app, [] { return UsageResult<C>(C(A{})); }};
  }
  auto reader = std::make_shared<RecordReader<A>>(app, desc, scope);
  return {&app, [reader]() -> UsageResult<C> {
            auto record = reader->read();
            if (!record) return tl::unexpected(std::move(record.error()));
            return C(std::move(*record));
          }};
}

template <class C, std::size_t... I>
std::vector<std::pair<CLI::App*, ChoiceReader<C>>> declare_variant(CLI::App& parent,
                                                                   GrammarScope& scope,
                                                                   std::index_sequence<I...>) {
  return {declare_alternative<C, std::variant_alternative_t<I, C>>(parent, scope)...};
}

}  // namespace grammar

// Declares the members of choice C (a std::variant of records, or an enum with `EnumCommands`)
// as subcommands of `app`; the reader returns the chosen one.
template <class C>
ChoiceReader<C> declare_choice(CLI::App& app, GrammarScope& scope) {
  std::vector<std::pair<CLI::App*, ChoiceReader<C>>> alternatives;
  if constexpr (requires { std::variant_size<C>::value; }) {
    alternatives = grammar::declare_variant<C>(app, scope,
                                               std::make_index_sequence<std::variant_size_v<C>>{});
  } else {
    for (const auto& row : command_line(Tag<C>{}).rows) {
      CLI::App* sub = &scope.add_command(app, row.name, row.about, row.aliases, false);
      alternatives.emplace_back(sub, [value = row.value] { return UsageResult<C>(value); });
    }
  }
  grammar::add_help_command(app);
  app.require_subcommand(0, 1);
  const CLI::App* parent = &app;
  return [parent, alternatives = std::move(alternatives)]() -> UsageResult<C> {
    for (const auto& [sub, reader] : alternatives) {
      if (sub->parsed()) return reader();
    }
    return tl::unexpected(grammar::missing_subcommand(*parent));
  };
}

}  // namespace qel::cli
