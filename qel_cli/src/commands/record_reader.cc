/*
 * Implements the record-independent half of declaring arguments. Each `declare_*` call puts one
 * argument on the CLI11 command and registers it with the scope. It queues a text check (non-path
 * values only) plus the checks between arguments, and for a global argument it arranges
 * redeclaration on the commands below. `check` later runs every text check before any
 * cross-argument check, each in the order queued, and stops at the first error.
 * `add_alternative_command` declares a subcommand whole only when the scope expands it, and
 * otherwise only a placeholder.
 */
#include "qel_cli/src/commands/record_reader.h"

namespace qel::cli {

const ArgSource& CommandArguments::declare_option(
    const OptionSpec& spec, const std::vector<std::string_view>& possible_values,
    bool takes_many, GrammarScope& scope) {
  // An empty label falls back to the label derived from the option's long name.
  const std::string value_name = spec.value_label.empty() ? grammar::value_name_of(spec.long_name)
                                                          : std::string(spec.value_label);
  auto declared = grammar::declare_option(
      *app_, spec.long_name, spec.short_char, value_name, spec.hidden_aliases,
      option_description(
          grammar::help_text(spec.common.help_text, spec.default_text, possible_values),
          spec.common.long_help_text),
      takes_many);
  add_value_check(spec.common, declared, possible_values);
  add_common_checks(spec.common, declared);
  inherit_if_global(spec.common.is_global, grammar::short_option_name(spec.short_char), declared,
                    scope);
  scope.add_argument(declared);
  // The default is copied out of the spec's view into an owned string, so the stored source does
  // not depend on the spec once this call returns.
  return add_source({app_, declared,
                     spec.default_text ? std::optional<std::string>(*spec.default_text)
                                       : std::nullopt,
                     spec.is_required});
}

const DeclaredArg& CommandArguments::declare_flag(std::string_view long_name, char short_char,
                                                  const NameList& hidden_aliases,
                                                  const ArgCommon& common, GrammarScope& scope) {
  auto declared = grammar::declare_flag(*app_, long_name, short_char, hidden_aliases,
                                        option_description(std::string(common.help_text),
                                                           common.long_help_text));
  add_common_checks(common, declared);
  inherit_if_global(common.is_global, grammar::short_option_name(short_char), declared, scope);
  scope.add_argument(declared);
  // Flags get no ArgSource; their reader only asks the declared argument how often it was given.
  return *declared;
}

const ArgSource& CommandArguments::declare_positional(
    std::string_view value_label, const ArgCommon& common,
    const std::vector<std::string_view>& possible_values, bool required, bool takes_many,
    GrammarScope& scope) {
  auto declared = grammar::declare_positional(
      *app_, value_label,
      option_description(grammar::help_text(common.help_text, std::nullopt, possible_values),
                         common.long_help_text),
      required, takes_many);
  add_value_check(common, declared, possible_values);
  add_common_checks(common, declared);
  // Positionals have no short name, so shadowing below is decided by the long name alone; their
  // source never has a default, and requiredness goes to CLI11 instead.
  inherit_if_global(common.is_global, {}, declared, scope);
  scope.add_argument(declared);
  return add_source({app_, declared, std::nullopt, false});
}

UsageResult<void> CommandArguments::check() const {
  // Because all text checks run first, a malformed value is reported before a conflict or a
  // missing requirement, even when it was declared later.
  for (const auto& check : value_checks_) {
    if (auto ok = check(); !ok) return ok;
  }
  for (const auto& check : checks_) {
    if (auto ok = check(); !ok) return ok;
  }
  return {};
}

void CommandArguments::add_value_check(const ArgCommon& common,
                                       const std::shared_ptr<DeclaredArg>& declared,
                                       const std::vector<std::string_view>& possible_values) {
  using Kind = DeclaredArg::ValueKind;
  declared->value_kind = common.is_path ? Kind::Path : Kind::Text;
  declared->is_secret = common.is_secret;
  if (common.is_path) return;
  // The closure captures `this`, which is why CommandArguments cannot be copied and must stay
  // where it was made.
  value_checks_.push_back([this, declared, possible_values] {
    return grammar::check_text(*app_, *declared, possible_values);
  });
}

void CommandArguments::add_common_checks(const ArgCommon& common,
                                         const std::shared_ptr<DeclaredArg>& declared) {
  if (common.is_hidden) grammar::hide_from_help(*declared);
  // `named_` is the list that conflicts, alternatives and requirements search by long name. The
  // search runs when a check runs, so an argument declared after this one is still found.
  named_.push_back(declared);
  checks_.push_back([declared]() -> UsageResult<void> {
    if (const CLI::App* on = declared->repeated_on()) {
      return tl::unexpected(grammar::repeated(*on, *declared));
    }
    return {};
  });
  for (std::string_view other : common.conflicts) {
    if (other.empty()) continue;
    checks_.push_back([this, declared, other = std::string(other)]() -> UsageResult<void> {
      const DeclaredArg* found = named(other);
      // A conflict is reported only when both arguments were given; a name that no argument
      // declares is ignored.
      if (found != nullptr && declared->count() > 0 && found->count() > 0) {
        return tl::unexpected(grammar::conflict(grammar::app_of(*found, *app_), *declared, *found));
      }
      return {};
    });
  }
  // An empty first entry means no alternatives were given.
  if (!common.alternatives.front().empty()) {
    checks_.push_back([this, declared, alternatives = common.alternatives]() -> UsageResult<void> {
      // For example, if `--a` has alternatives {"--b", "--c"}, giving any one of the three passes.
      // Giving none reports all of those that are declared together in one error.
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
  if (!common.requirements.front().empty()) {
    // Every requirement that is missing is named at once.
    checks_.push_back([this, declared, requirements = common.requirements]() -> UsageResult<void> {
      // Requirements apply only when this argument was given, and names that were never declared
      // are skipped.
      if (declared->count() == 0) return {};
      std::vector<const DeclaredArg*> missing;
      for (std::string_view needed : requirements) {
        if (needed.empty()) continue;
        const DeclaredArg* found = named(std::string(needed));
        if (found != nullptr && found->count() == 0) missing.push_back(found);
      }
      if (missing.empty()) return {};
      return tl::unexpected(grammar::missing_required(grammar::app_of(*declared, *app_), missing));
    });
  }
}

void CommandArguments::inherit_if_global(bool is_global, std::string short_name,
                                         const std::shared_ptr<DeclaredArg>& declared,
                                         GrammarScope& scope) {
  if (!is_global) return;
  // A command below that declares the same name itself keeps its own option there.
  scope.inherit([declared, short_name = std::move(short_name), &scope](CLI::App& below) {
    if (scope.is_shadowed(declared->long_name) ||
        (!short_name.empty() && scope.is_shadowed(short_name))) {
      return;
    }
    declared->levels.push_back(declared->declare_on(below));
    // Listed after the command's own options in its help.
    for (CLI::Option* option : declared->levels.back().options) {
      // Options in the empty group stay hidden from help; only visible ones move to the inherited
      // group.
      if (!option->get_group().empty()) option->group(grammar::k_inherited_group);
    }
  });
}

const DeclaredArg* CommandArguments::named(const std::string& long_name) const {
  for (const auto& arg : named_) {
    if (arg->long_name == long_name) return arg.get();
  }
  return nullptr;
}

const ArgSource& CommandArguments::add_source(ArgSource source) {
  // Each source lives behind its own allocation, so the references returned and the pointers held
  // by record steps stay valid as the vector grows.
  sources_.push_back(std::make_unique<const ArgSource>(std::move(source)));
  return *sources_.back();
}

namespace grammar {

void add_own_names(std::vector<std::string>& names, std::string_view long_name, char short_char) {
  names.emplace_back(long_name);
  // A short char of 0 means the option has no short name.
  if (short_char != 0) names.push_back(short_option_name(short_char));
}

CLI::App* add_alternative_command(CLI::App& parent, GrammarScope& scope,
                                  const CommandHeading& heading,
                                  std::vector<std::string> own_names) {
  // A placeholder records only the name, about text, aliases and hidden bit, and declares no
  // options. Usage text and long help are set only on expanded commands.
  if (!scope.is_expanded(parent, heading.name)) {
    scope.add_placeholder(parent, heading.name, heading.about, heading.aliases, heading.is_hidden);
    return nullptr;
  }
  CLI::App& app = scope.add_command(parent, heading.name, heading.about, heading.aliases,
                                    heading.is_hidden, std::move(own_names));
  if (!heading.usage_text.empty()) set_usage_text(app, heading.usage_text, heading.usage_indent);
  if (!heading.long_help.empty()) set_long_help(app, heading.long_help);
  return &app;
}

}  // namespace grammar

}  // namespace qel::cli
