/*
 * Builds an sdk::Role from the role subcommand's options. With --editor the editing loop runs
 * first, and values_from_template merges the template with the command-line metadata. Otherwise
 * values_from_options takes everything from the options and validates the rules. Both yield a
 * RoleValues, whose description and labels are checked before the document is filled and
 * timestamped.
 */
#include "qel_cli/src/commands/create/roles.h"

#include <map>
#include <utility>

#include "qel_cli/src/collections/rule_validation.h"
#include "qel_cli/src/commands/create/document_values.h"
#include "qel_cli/src/commands/create/role_editor.h"
#include "sdk/rbac.pb.h"
#include "codecs/src/base64.h"
#include "sdk/src/text/unicode_space.h"
#include "codecs/src/uuid.h"

namespace qel::cli {
namespace {

// The values of a role before its document is assembled.
struct RoleValues {
  std::string name;
  std::string description;
  std::string owner;
  std::vector<collections::roles::RuleArgs> rules;
  bool immutable = false;
  std::map<std::string, std::string> labels;
};

// A template value counts only when it holds more than white space.
bool is_present(const std::optional<std::string>& value) {
  // A key left blank or holding only spaces in the template counts as absent, so the command-line
  // value is used instead.
  return value && !trim_unicode_space(*value).empty();
}

CliResult<RoleValues> values_from_template(CreateRoleArgs& args, RoleTemplate edited,
                                           std::string& default_owner) {
  std::string conflicts;
  // Collects every clashing key before failing, so one message can name several, as in "name,
  // owner".
  const auto conflict = [&](bool in_both, std::string_view key) {
    if (in_both) conflicts += (conflicts.empty() ? "" : ", ") + std::string(key);
  };
  // The name counts as given only when non-empty, since its option defaults to empty text;
  // description and owner count whenever the option appears.
  conflict(is_present(edited.name) && !args.name.empty(), "name");
  conflict(is_present(edited.description) && args.description.has_value(), "description");
  conflict(is_present(edited.owner) && args.owner.has_value(), "owner");
  if (!conflicts.empty()) {
    return cli_fail(
        "You can't specify role metadata in both the file and on the command line. Conflicting "
        "fields: " +
        conflicts);
  }
  RoleValues values;
  values.name = is_present(edited.name) ? std::move(*edited.name) : std::move(args.name);
  if (is_present(edited.description)) {
    values.description = std::move(*edited.description);
  } else {
    values.description = std::move(args.description).value_or("");
  }
  if (is_present(edited.owner)) {
    // An owner from the template is base64 text and is decoded here; a command-line owner already
    // holds bytes.
    auto decoded = decode_base64(*edited.owner);
    if (!decoded) return cli_fail("Invalid owner public key in file: " + decoded.error().message);
    values.owner = std::move(*decoded);
  } else {
    values.owner = args.owner ? std::move(args.owner->bytes) : default_owner;
  }
  // The template's rules were already validated by the editing loop; labels come from the template
  // alone.
  values.rules = std::move(edited.rules);
  // The template's immutable wins when present, else the --immutable flag.
  values.immutable = edited.immutable.value_or(args.immutable);
  values.labels = std::move(edited.labels);
  return values;
}

CliResult<RoleValues> values_from_options(CreateRoleArgs& args, std::string& default_owner) {
  // Rules from options are validated here, since they did not pass through the editing loop.
  if (auto checked = collections::validate_rules(args.rule); !checked) {
    return tl::unexpected(CliError(std::move(checked.error())));
  }
  RoleValues values;
  values.name = std::move(args.name);
  values.description = std::move(args.description).value_or("");
  values.owner = args.owner ? std::move(args.owner->bytes) : default_owner;
  values.rules = std::move(args.rule);
  values.immutable = args.immutable;
  values.labels = labels_map(std::move(args.labels));
  return values;
}

}  // namespace

CliResult<sdk::Role> CreateRoleArgs::build_from_options(std::string default_owner) && {
  RoleEditorIo io = RoleEditorIo::standard();
  return std::move(*this).build_from_options(std::move(default_owner), io);
}

CliResult<sdk::Role> CreateRoleArgs::build_from_options(std::string default_owner,
                                                        RoleEditorIo& io) && {
  // Starts as a default value; one of the two branches always assigns it.
  CliResult<RoleValues> values;
  if (editor) {
    auto edited = edit_role_interactively(io);
    if (!edited) return tl::unexpected(std::move(edited.error()));
    values = values_from_template(*this, std::move(*edited), default_owner);
  } else {
    values = values_from_options(*this, default_owner);
  }
  if (!values) return tl::unexpected(std::move(values.error()));
  if (auto checked = check_document_texts(values->description, values->labels); !checked) {
    return tl::unexpected(std::move(checked.error()));
  }

  sdk::Role role;
  const Uuid role_id = id ? *id : new_uuid_v4();
  role.set_id(std::string(role_id.begin(), role_id.end()));
  role.set_owner(std::move(values->owner));
  role.set_name(std::move(values->name));
  for (sdk::Rule& wire_rule : collections::roles::to_wire_rules(values->rules)) *role.add_rules() = std::move(wire_rule);
  // The clock is read only after all checks, so created_at and updated_at share one reading.
  auto now = time_since_epoch();
  if (!now) return tl::unexpected(std::move(now.error()));
  role.set_created_at(micros_of(*now));
  role.set_updated_at(micros_of(*now));
  // default_owner is moved only here, after the earlier copies into the owner fallback.
  role.set_created_by(std::move(default_owner));
  role.set_description(std::move(values->description));
  role.set_immutable(values->immutable);
  role.mutable_labels()->insert(values->labels.begin(), values->labels.end());
  return role;
}

}  // namespace qel::cli
