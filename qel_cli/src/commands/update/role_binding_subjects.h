#pragma once

// `update role-binding-subjects add|remove`: the subject list of one role binding, read from
// the ledger, changed on the client and written back whole.
//
//   qel update role-binding-subjects add ID --subject BASE64 --subject BASE64

#include <string>
#include <variant>
#include <vector>

#include "qel_cli/src/cli_error.h"
#include "qel_cli/src/commands/command_line.h"
#include "sdk/src/collections/uuid_text.h"
#include "sdk/src/format/describe.h"

namespace qel::cli {

class CreateRun;

struct RoleBindingAddSubjectsArgs {
  Uuid id{};
  std::vector<std::string> subjects{};  // standard base64, decoded when the command runs
};
constexpr auto describe(Tag<RoleBindingAddSubjectsArgs>) {
  using A = RoleBindingAddSubjectsArgs;
  return record("RoleBindingAddSubjectsArgs", field("id", &A::id),
                field("subjects", &A::subjects));
}
constexpr auto command_line(Tag<RoleBindingAddSubjectsArgs>) {
  using A = RoleBindingAddSubjectsArgs;
  return command<A>("add", "Add subjects to a role binding")
      .alias("a")
      .args(positional(&A::id, "ID").help("Record id"),
            option(&A::subjects, "--subject")
                .alias("--subjs")
                .value_name("SUBJECTS")
                .help("Subjects to add"));
}

struct RoleBindingRemoveSubjectsArgs {
  Uuid id{};
  std::vector<std::string> subjects{};
};
constexpr auto describe(Tag<RoleBindingRemoveSubjectsArgs>) {
  using A = RoleBindingRemoveSubjectsArgs;
  return record("RoleBindingRemoveSubjectsArgs", field("id", &A::id),
                field("subjects", &A::subjects));
}
constexpr auto command_line(Tag<RoleBindingRemoveSubjectsArgs>) {
  using A = RoleBindingRemoveSubjectsArgs;
  return command<A>("remove", "Remove subjects from a role binding")
      .alias("r")
      .args(positional(&A::id, "ID").help("Record id"),
            option(&A::subjects, "--subject")
                .alias("--subjs")
                .value_name("SUBJECTS")
                .help("Subjects to remove"));
}

using RoleBindingSubjects = std::variant<RoleBindingAddSubjectsArgs, RoleBindingRemoveSubjectsArgs>;
constexpr auto describe(Tag<RoleBindingSubjects>) {
  return variant_choice<RoleBindingSubjects>(
      "RoleBindingSubjects", newtype_alt<RoleBindingAddSubjectsArgs>("Add", "Add"),
      newtype_alt<RoleBindingRemoveSubjectsArgs>("Remove", "Remove"));
}

// The `role-binding-subjects` subcommand: its own two subcommands.
struct UpdateRoleBindingSubjects {
  RoleBindingSubjects cmd;
};
constexpr auto describe(Tag<UpdateRoleBindingSubjects>) {
  return transparent("RoleBindingSubjects", &UpdateRoleBindingSubjects::cmd);
}
constexpr auto command_line(Tag<UpdateRoleBindingSubjects>) {
  return command<UpdateRoleBindingSubjects>("role-binding-subjects",
                                            "Update role binding subjects")
      .args(subcommands(&UpdateRoleBindingSubjects::cmd));
}

// The new subject list: `add` appends the given subjects unless one is held already ("One or
// more subjects already exist"); `remove` drops every copy of each given subject, all of which
// must be held ("One or more subjects do not exist"). Subjects compare as bytes.
CliResult<std::vector<std::string>> changed_subjects(const RoleBindingSubjects& cmd,
                                                     std::vector<std::string> stored,
                                                     const std::vector<std::string>& given);

// Fetches the binding, decodes the given subjects, computes the new list and writes it back
// whole (mask "subjects"); prints "Role binding subjects updated successfully".
CliResult<void> update_role_binding_subjects(const RoleBindingSubjects& cmd, CreateRun& run);

}  // namespace qel::cli
