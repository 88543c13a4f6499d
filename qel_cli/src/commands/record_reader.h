#pragma once

// Declares described records and choices on CLI11 commands and reads them back after the parse
// (see grammar.h for the arguments themselves). Included only by .cc files: it brings in CLI11.

#include <memory>
#include <utility>
#include <variant>

#include "qel_cli/src/commands/grammar.h"
#include "qel_cli/src/commands/help.h"

namespace qel::cli {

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
  // The checks refer to the reader itself: it stays where it was made.
  RecordReader(const RecordReader&) = delete;
  RecordReader& operator=(const RecordReader&) = delete;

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
    if (arg.common.is_hidden) grammar::hide_from_help(*declared);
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
          return tl::unexpected(
              grammar::conflict(grammar::app_of(*found, *app_), *declared, *found));
        }
        return {};
      });
    }
    if (!arg.common.alternatives.front().empty()) {
      checks_.push_back([this, declared,
                         alternatives = arg.common.alternatives]() -> UsageResult<void> {
        if (declared->count() > 0) return {};
        std::vector<const DeclaredArg*> group{declared.get()};
        for (std::string_view other : alternatives) {
          if (other.empty()) continue;
          const DeclaredArg* found = named(std::string(other));
          if (found == nullptr) continue;
          if (found->count() > 0) return {};
          group.push_back(found);
        }
        return tl::unexpected(grammar::missing_one_of(*app_, group));
      });
    }
    for (std::string_view needed : arg.common.requirements) {
      if (needed.empty()) continue;
      checks_.push_back([this, declared, needed = std::string(needed)]() -> UsageResult<void> {
        const DeclaredArg* found = named(needed);
        if (found != nullptr && declared->count() > 0 && found->count() == 0) {
          return tl::unexpected(
              grammar::missing_required(grammar::app_of(*declared, *app_), *found));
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
    const std::string short_name = grammar::short_name_of(arg);
    // A command below that declares the same name itself keeps its own option there.
    scope.inherit([declared, short_name, &scope](CLI::App& below) {
      if (scope.is_shadowed(declared->long_name) ||
          (!short_name.empty() && scope.is_shadowed(short_name))) {
        return;
      }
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
    constexpr bool many = grammar::IsVector<V>::value || grammar::IsOptionalVector<V>::value;
    const std::string value_name = arg.value_label.empty() ? grammar::value_name_of(arg.long_name)
                                                           : std::string(arg.value_label);
    auto declared = grammar::declare_option(
        *app_, arg.long_name, arg.short_char, value_name, arg.hidden_aliases,
        grammar::help_text(arg.common.help_text,
                           arg.has_default ? std::optional(arg.default_text) : std::nullopt,
                           grammar::possible_values_of<Item>()),
        many);
    add_common_checks(arg, declared);
    inherit_if_global(arg, declared, scope);
    const CLI::App* app = app_;
    const std::optional<std::string> default_text =
        arg.has_default ? std::optional<std::string>(arg.default_text) : std::nullopt;
    steps_.push_back([app, declared, member = arg.member, default_text,
                      required = arg.is_required](R& record) -> UsageResult<void> {
      std::vector<std::string> texts = declared->values();
      if constexpr (many) {
        if (required && texts.empty()) {
          return tl::unexpected(grammar::missing_required(*app, *declared));
        }
        for (const auto& text : texts) {
          auto item = grammar::parse_text<Item>(grammar::app_of(*declared, *app), *declared, text);
          if (!item) return tl::unexpected(std::move(item.error()));
          if constexpr (grammar::IsOptionalVector<V>::value) {
            if (!(record.*member)) (record.*member).emplace();  // present once given
            (record.*member)->push_back(std::move(*item));
          } else {
            (record.*member).push_back(std::move(*item));
          }
        }
        return {};
      } else {
        static_cast<void>(required);  // a single value's absence is decided by its type below
        if (texts.empty()) {
          if (default_text) {
            texts.push_back(*default_text);
          } else if constexpr (grammar::IsOptional<V>::value) {
            return {};
          } else {
            return tl::unexpected(grammar::missing_required(*app, *declared));
          }
        }
        auto item =
            grammar::parse_text<Item>(grammar::app_of(*declared, *app), *declared, texts.back());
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
        grammar::help_text(arg.common.help_text, std::nullopt,
                           grammar::possible_values_of<Item>()),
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
        auto item = grammar::parse_text<Item>(grammar::app_of(*declared, *app), *declared, text);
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
    ChoiceReader<V> reader;
    if constexpr (requires { declare_command_line(Tag<V>{}, *app_, scope); }) {
      reader = declare_command_line(Tag<V>{}, *app_, scope);  // a family compiled on its own
    } else {
      reader = declare_choice<V>(*app_, scope);
    }
    steps_.push_back(
        [reader = std::move(reader), member = arg.member](R& record) -> UsageResult<void> {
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

// The long and short names ("--x", "-x") of a command's options and flags.
template <class Desc>
std::vector<std::string> own_names(const Desc& desc) {
  std::vector<std::string> names;
  std::apply(
      [&](const auto&... arg) {
        const auto add = [&](const auto& one) {
          if constexpr (requires { one.short_char; }) {
            names.emplace_back(one.long_name);
            if (one.short_char != 0) names.push_back(short_name_of(one));
          }
        };
        (add(arg), ...);
        (void)add;  // a command without arguments
      },
      desc.arguments);
  return names;
}

// Declares alternative `A` of a choice as a subcommand; its reader builds the choice value.
template <class C, class A>
std::pair<CLI::App*, ChoiceReader<C>> declare_alternative(CLI::App& parent, GrammarScope& scope) {
  constexpr auto desc = command_line(Tag<A>{});
  if (!scope.is_expanded(parent, desc.name)) {
    scope.add_placeholder(parent, desc.name, desc.about, desc.aliases, desc.is_hidden);
    // Never read: a parse that chose a placeholder is parsed again with its grammar declared.
    return {nullptr, [] { return UsageResult<C>(C(A{})); }};
  }
  CLI::App& app = scope.add_command(parent, desc.name, desc.about, desc.aliases, desc.is_hidden,
                                    own_names(desc));
  if (!desc.usage_text.empty()) set_usage_text(app, desc.usage_text, desc.usage_indent);
  if (!desc.long_help.empty()) set_long_help(app, desc.long_help);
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
    alternatives =
        grammar::declare_variant<C>(app, scope, std::make_index_sequence<std::variant_size_v<C>>{});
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
      if (sub != nullptr && sub->parsed()) return reader();
    }
    return tl::unexpected(grammar::missing_subcommand(*parent));
  };
}

}  // namespace qel::cli
