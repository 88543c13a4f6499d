#pragma once

// Declares described records and choices on CLI11 commands and reads them back after the parse
// (see grammar.h for the arguments themselves). Included only by .cc files: it brings in CLI11.
// A record's templates keep only what depends on its fields; the rest is compiled once, in
// record_reader.cc, and reading a value depends on the field's type alone.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "qel_cli/src/commands/grammar.h"
#include "qel_cli/src/commands/help.h"

namespace qel::cli {

template <class C>
ChoiceReader<C> declare_choice(CLI::App& app, GrammarScope& scope);

// What reading one argument's value needs, whatever the record. The command's arguments keep
// it, so that a record's step holds only a pointer to it and the field.
struct ArgSource {
  const CLI::App* app;  // the command that declares the argument
  std::shared_ptr<DeclaredArg> declared;
  std::optional<std::string> default_text;  // options: read as given when absent
  bool required = false;                    // list options: given at least once
};

// An option as declared, without its record and field type.
struct OptionSpec {
  std::string_view long_name;
  char short_char = 0;
  std::string_view value_label;  // empty: derived from the long name
  std::optional<std::string_view> default_text;
  bool is_required = false;
  NameList hidden_aliases{};
  ArgCommon common{};
};

// The arguments one command declares, whatever its record: their declarations on CLI11 and the
// checks between them (repeated use, conflicts, requirements, alternatives). The checks refer to
// this object: it stays where it was made.
class CommandArguments {
 public:
  explicit CommandArguments(CLI::App& app) : app_(&app) {}
  CommandArguments(const CommandArguments&) = delete;
  CommandArguments& operator=(const CommandArguments&) = delete;

  CLI::App& app() const { return *app_; }

  // Each declares one argument with its checks (and on the commands below, if global); what
  // it returns tells what was given.
  const ArgSource& declare_option(const OptionSpec& spec,
                                  const std::vector<std::string_view>& possible_values,
                                  bool takes_many, GrammarScope& scope);
  const DeclaredArg& declare_flag(std::string_view long_name, char short_char,
                                  const NameList& hidden_aliases, const ArgCommon& common,
                                  GrammarScope& scope);
  const ArgSource& declare_positional(std::string_view value_label, const ArgCommon& common,
                                      const std::vector<std::string_view>& possible_values,
                                      bool required, bool takes_many, GrammarScope& scope);

  // The first usage error of the checks: a value that is not text first (as each value is
  // read when it is given), then the checks between arguments, in declaration order.
  UsageResult<void> check() const;

 private:
  // Marks a value-taking argument as text or path; a text argument gets its UTF-8 check.
  void add_value_check(const ArgCommon& common, const std::shared_ptr<DeclaredArg>& declared,
                       const std::vector<std::string_view>& possible_values);
  void add_common_checks(const ArgCommon& common, const std::shared_ptr<DeclaredArg>& declared);
  // Keeps a global argument's declarations coming on the commands below.
  static void inherit_if_global(bool is_global, std::string short_name,
                                const std::shared_ptr<DeclaredArg>& declared,
                                GrammarScope& scope);
  const DeclaredArg* named(const std::string& long_name) const;
  const ArgSource& add_source(ArgSource source);

  CLI::App* app_;
  std::vector<std::shared_ptr<DeclaredArg>> named_;
  std::vector<std::function<UsageResult<void>()>> value_checks_;
  std::vector<std::function<UsageResult<void>()>> checks_;
  std::vector<std::unique_ptr<const ArgSource>> sources_;
};

namespace grammar {

// The value that an option's texts give a field of type V; nothing leaves the field as it is.
template <class V>
UsageResult<std::optional<V>> read_option(const ArgSource& source) {
  using Item = typename ItemOf<V>::type;
  const CLI::App& app = *source.app;
  const DeclaredArg& declared = *source.declared;
  std::vector<std::string> texts = declared.values();
  if constexpr (IsVector<V>::value || IsOptionalVector<V>::value) {
    if (source.required && texts.empty()) {
      return tl::unexpected(missing_required(app, declared));
    }
    if (texts.empty()) return std::nullopt;
    std::vector<Item> items;
    for (const auto& text : texts) {
      auto item = parse_text<Item>(app_of(declared, app), declared, text);
      if (!item) return tl::unexpected(std::move(item.error()));
      items.push_back(std::move(*item));
    }
    return V(std::move(items));
  } else {
    // A single value's absence is decided by its type.
    if (texts.empty()) {
      if (source.default_text) {
        texts.push_back(*source.default_text);
      } else if constexpr (IsOptional<V>::value) {
        return std::nullopt;
      } else {
        return tl::unexpected(missing_required(app, declared));
      }
    }
    auto item = parse_text<Item>(app_of(declared, app), declared, texts.back());
    if (!item) return tl::unexpected(std::move(item.error()));
    return V(std::move(*item));
  }
}

// The value that a positional argument's texts give a field of type V; nothing leaves the field
// as it is.
template <class V>
UsageResult<std::optional<V>> read_positional(const ArgSource& source) {
  using Item = typename ItemOf<V>::type;
  constexpr bool many = IsVector<V>::value;
  const CLI::App& app = *source.app;
  const DeclaredArg& declared = *source.declared;
  const std::vector<std::string> texts = declared.values();
  if (texts.empty()) {
    if constexpr (IsOptional<V>::value || many) {
      return std::nullopt;
    } else {
      return tl::unexpected(missing_required(app, declared));
    }
  }
  std::optional<V> value;
  for (const auto& text : texts) {
    auto item = parse_text<Item>(app_of(declared, app), declared, text);
    if (!item) return tl::unexpected(std::move(item.error()));
    if constexpr (many) {
      if (!value) value.emplace();
      value->push_back(std::move(*item));
    } else {
      value = V(std::move(*item));
    }
  }
  return value;
}

// Puts a value read from the command line into its field; list values add to the list.
template <class V>
void store(V& field, V&& value) {
  if constexpr (IsVector<V>::value) {
    for (auto& item : value) field.push_back(std::move(item));
  } else if constexpr (IsOptionalVector<V>::value) {
    if (!field) field.emplace();
    for (auto& item : *value) field->push_back(std::move(item));
  } else {
    field = std::move(value);
  }
}

}  // namespace grammar

// Declares the arguments of record R on `app` and reads R back after the parse.
template <class R>
class RecordReader {
 public:
  template <class Desc>
  RecordReader(CLI::App& app, const Desc& desc, GrammarScope& scope) : args_(app) {
    const std::size_t depth = scope.depth();
    // Options first, then the subcommands, which inherit the global options of this command.
    std::apply([&](const auto&... arg) { (declare_arg(arg, scope), ...); }, desc.arguments);
    std::apply([&](const auto&... arg) { (declare_choices(arg, scope), ...); }, desc.arguments);
    scope.restore(depth);
  }

  // The record of a successful parse, or the first usage error in declaration order.
  UsageResult<R> read() const {
    if (auto ok = args_.check(); !ok) return tl::unexpected(std::move(ok.error()));
    R record{};
    for (const auto& step : steps_) {
      if (auto ok = step(record); !ok) return tl::unexpected(std::move(ok.error()));
    }
    return record;
  }

 private:
  using Step = std::function<UsageResult<void>(R&)>;

  // Reads the field `member` with `Read` (grammar::read_option or read_positional). The step
  // holds two pointers: std::function keeps it without an allocation.
  template <auto Read, class O, class V>
  void add_value_step(const ArgSource& source, V O::*member) {
    steps_.push_back([source = &source, member](R& record) -> UsageResult<void> {
      auto value = Read(*source);
      if (!value) return tl::unexpected(std::move(value.error()));
      if (*value) grammar::store(record.*member, std::move(**value));
      return {};
    });
  }

  // What the value's type adds to the declaration: a value of a secret type is a secret.
  template <class Item>
  static ArgCommon with_value_type(ArgCommon common) {
    common.is_secret = common.is_secret || IsSecretValue<Item>;
    return common;
  }

  template <class O, class V>
  void declare_arg(const OptionArg<O, V>& arg, GrammarScope& scope) {
    using Item = typename grammar::ItemOf<V>::type;
    constexpr bool many = grammar::IsVector<V>::value || grammar::IsOptionalVector<V>::value;
    const OptionSpec spec{arg.long_name,
                          arg.short_char,
                          arg.value_label,
                          arg.has_default ? std::optional(arg.default_text) : std::nullopt,
                          arg.is_required,
                          arg.hidden_aliases,
                          with_value_type<Item>(arg.common)};
    const ArgSource& source =
        args_.declare_option(spec, grammar::possible_values_of<Item>(), many, scope);
    add_value_step<&grammar::read_option<V>>(source, arg.member);
  }

  template <class O>
  void declare_arg(const FlagArg<O>& arg, GrammarScope& scope) {
    const DeclaredArg& declared =
        args_.declare_flag(arg.long_name, arg.short_char, arg.hidden_aliases, arg.common, scope);
    steps_.push_back([declared = &declared, member = arg.member](R& record) -> UsageResult<void> {
      record.*member = declared->count() > 0;
      return {};
    });
  }

  template <class O, class V>
  void declare_arg(const PositionalArg<O, V>& arg, GrammarScope& scope) {
    using Item = typename grammar::ItemOf<V>::type;
    constexpr bool many = grammar::IsVector<V>::value;
    constexpr bool optional = grammar::IsOptional<V>::value || many;
    const ArgSource& source =
        args_.declare_positional(arg.value_label, with_value_type<Item>(arg.common),
                                 grammar::possible_values_of<Item>(), !optional, many, scope);
    add_value_step<&grammar::read_positional<V>>(source, arg.member);
  }

  template <class O, class V>
  void declare_arg(const SubcommandsArg<O, V>&, GrammarScope&) {}

  template <class Arg>
  void declare_choices(const Arg&, GrammarScope&) {}

  template <class O, class V>
  void declare_choices(const SubcommandsArg<O, V>& arg, GrammarScope& scope) {
    ChoiceReader<V> reader;
    if constexpr (requires { declare_command_line(Tag<V>{}, args_.app(), scope); }) {
      reader = declare_command_line(Tag<V>{}, args_.app(), scope);  // a family compiled on its own
    } else {
      reader = declare_choice<V>(args_.app(), scope);
    }
    steps_.push_back(
        [reader = std::move(reader), member = arg.member](R& record) -> UsageResult<void> {
          auto value = reader();
          if (!value) return tl::unexpected(std::move(value.error()));
          record.*member = std::move(*value);
          return {};
        });
  }

  CommandArguments args_;
  std::vector<Step> steps_;
};

namespace grammar {

// Adds the long and short names ("--x", "-x") of one option or flag to `names`.
void add_own_names(std::vector<std::string>& names, std::string_view long_name, char short_char);

// The long and short names ("--x", "-x") of a command's options and flags.
template <class Desc>
std::vector<std::string> own_names(const Desc& desc) {
  std::vector<std::string> names;
  std::apply(
      [&](const auto&... arg) {
        const auto add = [&](const auto& one) {
          if constexpr (requires { one.short_char; }) {
            add_own_names(names, one.long_name, one.short_char);
          }
        };
        (add(arg), ...);
        (void)add;  // a command without arguments
      },
      desc.arguments);
  return names;
}

// What declaring a command takes besides its arguments.
struct CommandHeading {
  std::string_view name;
  std::string_view about;
  NameList aliases;
  bool is_hidden;
  std::string_view usage_text;
  std::size_t usage_indent;
  std::string_view long_help;
};

// Declares the command of a choice's alternative below `parent` whole and returns it, or only
// its placeholder (null) while the command line does not reach it.
CLI::App* add_alternative_command(CLI::App& parent, GrammarScope& scope,
                                  const CommandHeading& heading,
                                  std::vector<std::string> own_names);

// Declares alternative `A` of a choice as a subcommand; its reader builds the choice value.
template <class C, class A>
std::pair<CLI::App*, ChoiceReader<C>> declare_alternative(CLI::App& parent, GrammarScope& scope) {
  constexpr auto desc = command_line(Tag<A>{});
  // A placeholder needs no option names: most commands of a run are placeholders.
  std::vector<std::string> names;
  if (scope.is_expanded(parent, desc.name)) names = own_names(desc);
  CLI::App* app = add_alternative_command(
      parent, scope,
      {desc.name, desc.about, desc.aliases, desc.is_hidden, desc.usage_text, desc.usage_indent,
       desc.long_help},
      std::move(names));
  if (app == nullptr) {
    // Never read: a parse that chose a placeholder is parsed again with its grammar declared.
    return {nullptr, [] { return UsageResult<C>(C(A{})); }};
  }
  auto reader = std::make_shared<RecordReader<A>>(*app, desc, scope);
  return {app, [reader]() -> UsageResult<C> {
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
    alternatives =
        grammar::declare_variant<C>(app, scope, std::make_index_sequence<std::variant_size_v<C>>{});
  } else {
    for (const auto& row : command_line(Tag<C>{}).rows) {
      CLI::App* sub = &scope.add_command(app, row.name, row.about, row.aliases, false);
      alternatives.emplace_back(sub, [value = row.value] { return UsageResult<C>(value); });
    }
  }
  grammar::add_help_command(app);
  grammar::put_subcommands_first(app);
  app.require_subcommand(0, 1);
  const CLI::App* parent = &app;
  return [parent, alternatives = std::move(alternatives)]() -> UsageResult<C> {
    for (const auto& [sub, reader] : alternatives) {
      if (sub != nullptr && sub->parsed()) return reader();
    }
    return tl::unexpected(grammar::missing_subcommand(*parent));
  };
}

}  // namespace qel::cli
