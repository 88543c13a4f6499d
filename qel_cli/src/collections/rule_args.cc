/*
 * Turns one rule written as a command line into a RuleArgs, and RuleArgs into wire rules. from_str
 * splits the text like a shell and binds every option to a RawRule through CLI11. It checks for
 * unexpected words before any other parse error. build then puts each stored value back as written
 * and converts the typed values (effect, types, instances), stopping at the first failure.
 * to_rbac_rule and to_wire_rules copy the fields into sdk::Rule without checking them;
 * validate_rules is the check.
 */
#include "qel_cli/src/collections/rule_args.h"

#include <algorithm>

#include <CLI/CLI.hpp>

#include "qel_cli/src/parse/joined_values.h"
#include "sdk/rbac.pb.h"
#include "sdk/src/text/shell_words.h"

namespace qel::collections::roles {
namespace {

// Every usage error ends with this line (see usage_error), so it names the same program "qel" that
// from_str gives CLI11.
constexpr std::string_view k_usage = "Usage: qel [OPTIONS] --collection <COLLECTION>";

constexpr const char* k_permissions_help =
    "Permission tokens. Each entry is \"Verb\" or \"Verb:action\" (e.g. \"Update\" or "
    "\"Update:set_issuance_limit\"). An unqualified verb acts as a wildcard over all actions "
    "for that verb";
constexpr const char* k_effect_help =
    "Rule effect: \"Allow\" (default) or \"Deny\". A Deny rule withholds the listed "
    "permissions; deny is sticky in the aggregation across a transaction's acceptable "
    "permissions";

// The option values as CLI11 stores them (see given_value); typed values are converted afterwards
// so that their messages stay ours.
struct RawRule {
  std::optional<std::string> collection;
  std::vector<std::string> permissions;
  // Starts as "Allow", so a rule without -e still goes through effect_from_str and becomes
  // Effect::Allow.
  std::string effect = "Allow";
  std::optional<std::string> when;
  std::vector<std::string> types;
  std::vector<std::string> instances;
};

// raw is bound by reference and filled while the app parses, so it must outlive the parse.
// allow_extra_args(false) limits each occurrence of a list option to one value; repeat the option
// to give more.
void declare_options(CLI::App& app, RawRule& raw) {
  // One value per occurrence: "-p Read Update" leaves Update as an unexpected argument.
  app.add_option("-c,--collection", raw.collection)->type_name("<COLLECTION>")->required();
  app.add_option("-p,--permissions", raw.permissions, k_permissions_help)
      ->type_name("<PERMISSIONS>")
      ->allow_extra_args(false);
  app.add_option("-e,--effect", raw.effect, k_effect_help)->type_name("<EFFECT>");
  app.add_option("--when", raw.when)->type_name("<WHEN>");
  app.add_option("--types", raw.types)->type_name("<TYPES>")->allow_extra_args(false);
  app.add_option("-i,--instances", raw.instances)
      ->type_name("<INSTANCES>")
      ->allow_extra_args(false);
}

// A usage error of the rule command line, with its usage line.
tl::unexpected<TextError> usage_error(std::string_view message) {
  // Layout: the message, a blank line, the usage line, a blank line, the hint to try --help.
  return text_error(std::string(message) + "\n\n" + std::string(k_usage) +
                    "\n\nFor more information, try '--help'.");
}

tl::unexpected<TextError> invalid_value(std::string_view value, std::string_view option,
                                        std::string_view cause) {
  // For example, ("Maybe", "--effect <EFFECT>", cause) gives "invalid value 'Maybe' for '--effect
  // <EFFECT>': " followed by the cause, then the usage lines.
  return usage_error("invalid value '" + std::string(value) + "' for '" + std::string(option) +
                     "': " + std::string(cause));
}

// The stored values as the rule text gives them.
std::vector<std::string> given_values(std::vector<std::string> stored) {
  // Works on its own copy and returns it, rewriting each value in place.
  for (std::string& value : stored) value = cli::given_value(std::move(value));
  return stored;
}

TextResult<RuleArgs> build(RawRule raw) {
  // Each value is restored to the form it had in the text before any check, so error messages
  // quote what the operator wrote.
  if (raw.collection) raw.collection = cli::given_value(std::move(*raw.collection));
  raw.permissions = given_values(std::move(raw.permissions));
  raw.effect = cli::given_value(std::move(raw.effect));
  if (raw.when) raw.when = cli::given_value(std::move(*raw.when));
  raw.types = given_values(std::move(raw.types));
  raw.instances = given_values(std::move(raw.instances));
  RuleArgs rule;
  // Reached only when no value was stored for the collection; the rest of the rule is not looked
  // at.
  if (!raw.collection) return usage_error("the following required argument was not provided: collection");
  rule.collection = std::move(*raw.collection);
  rule.permissions = std::move(raw.permissions);
  auto effect = effect_from_str(raw.effect);
  if (!effect) return invalid_value(raw.effect, "--effect <EFFECT>", effect.error().message);
  rule.effect = *effect;
  rule.when = std::move(raw.when);
  // With no --types, rule.types stays nullopt. A command line therefore never produces an engaged
  // but empty list.
  if (!raw.types.empty()) {
    rule.types.emplace();
    for (const std::string& value : raw.types) {
      // The first bad entry ends the build, and the error quotes that entry.
      auto entry = parse_type_entry(value);
      if (!entry) return invalid_value(value, "--types <TYPES>", entry.error().message);
      rule.types->push_back(std::move(*entry));
    }
  }
  if (!raw.instances.empty()) {
    rule.instances.emplace();
    for (const std::string& value : raw.instances) {
      // Each instance must parse as a UUID; the first that fails ends the build.
      auto uuid = parse_uuid(value);
      if (!uuid) return invalid_value(value, "--instances <INSTANCES>", uuid.error().message);
      rule.instances->push_back(*uuid);
    }
  }
  return rule;
}

}  // namespace

TextResult<RuleArgs> RuleArgs::from_str(std::string_view text) {
  auto words = split_shell_words(text);
  // Any failure to split the text gets this single message, with no usage lines.
  if (!words) return text_error("failed to parse rule args");
  CLI::App app("", "qel");
  RawRule raw;
  declare_options(app, raw);
  // The first word stands for the program name.
  const std::vector<std::string> args(words->empty() ? words->end() : words->begin() + 1,
                                      words->end());
  // Unexpected words are reported before a missing option, as a reader of the text expects.
  app.allow_extras(true);
  // remaining() holds the words CLI11 did not consume. They are reported in CLI11's extras
  // wording, put back as written.
  const auto unexpected_words = [&]() -> std::optional<std::string> {
    if (app.remaining().empty()) return std::nullopt;
    return cli::as_written(CLI::ExtrasError(app.remaining()).what());
  };
  try {
    cli::parse_words(app, args);
  } catch (const cli::FlagValueError& e) {
    // A bad flag value is reported with its own text plus the usage lines.
    return usage_error(e.what());
  } catch (const CLI::CallForHelp&) {
    // A help request is returned as an error whose text is the full help, so the caller prints it
    // and goes no further.
    return text_error(app.help());
  } catch (const CLI::ParseError& e) {
    // If there are leftover words, they win over the parse error CLI11 raised, for example a
    // missing collection.
    if (auto extras = unexpected_words()) return usage_error(*extras);
    return usage_error(cli::as_written(e.what()));
  } catch (const std::exception& e) {
    return usage_error(e.what());
  }
  // Because extras are allowed, a parse that succeeds does not throw for leftover words, so they
  // are checked again here.
  if (auto extras = unexpected_words()) return usage_error(*extras);
  return build(std::move(raw));
}

TextResult<TypeEntry> parse_type_entry(std::string_view value) {
  // The split is at the first '='. "amount=U64" gives the name "amount" and the type name "U64".
  // "a=b=U8" looks up "b=U8" and fails as an unknown type. An empty name ("=U8") passes here.
  const std::size_t eq = value.find('=');
  if (eq == std::string_view::npos) {
    return text_error("expected key=value, got '" + std::string(value) + "'");
  }
  const std::string_view type_name = value.substr(eq + 1);
  // Wire names are looked up ("BOOL", "STRING"), not the text names used in files ("Bool").
  const auto ty = ty_from_wire_name(type_name);
  if (!ty) return text_error("unknown type: '" + std::string(type_name) + "'");
  return TypeEntry{std::string(value.substr(0, eq)), *ty};
}

sdk::Rule RuleArgs::to_rbac_rule() const {
  sdk::Rule rule;
  // Only Effect::Deny maps to DENY; every other value maps to ALLOW.
  rule.set_effect(effect == Effect::Deny ? sdk::Rule::DENY : sdk::Rule::ALLOW);
  rule.set_collection(collection);
  if (instances) {
    for (const Uuid& uuid : *instances) {
      // The UUID's bytes are stored as a bytes value, in the UUID's own byte order.
      rule.add_instance_keys()->set_bytes_value(std::string(uuid.begin(), uuid.end()));
    }
  }
  // Only whether when is present matters: an empty guard is still set.
  if (when) rule.set_when(*when);
  if (types) {
    // The map is assigned entry by entry, so for a repeated name the later entry wins.
    for (const auto& [name, ty] : *types) (*rule.mutable_types())[name] = ty;
  }
  for (const std::string& permission : permissions) rule.add_permissions(permission);
  return rule;
}

std::vector<sdk::Rule> to_wire_rules(const std::vector<RuleArgs>& rules) {
  std::vector<sdk::Rule> wire;
  // One wire rule per input rule, in order, so the final size is known ahead.
  wire.reserve(rules.size());
  for (const RuleArgs& rule : rules) wire.push_back(rule.to_rbac_rule());
  return wire;
}

}  // namespace qel::collections::roles
