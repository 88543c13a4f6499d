#include "qel_cli/src/commands/command_records.h"

#include <type_traits>
#include <utility>

#include "sdk/src/format/debug_form.h"
#include "sdk/src/format/read_value.h"
#include "sdk/src/text/yaml_node.h"

namespace qel::cli {
namespace {

// The families each kind of file holds, with the label of their dry-run entries.
template <class C>
constexpr std::string_view migration_label() {
  if constexpr (std::is_same_v<C, CreateCommand>) return "creating: ";
  if constexpr (std::is_same_v<C, DeleteCommand>) return "deleting: ";
  if constexpr (std::is_same_v<C, UpdateCommand>) return "updating: ";
  return {};
}
template <class C>
constexpr std::string_view batch_label() {
  if constexpr (std::is_same_v<C, GetCommand>) return "getting: ";
  if constexpr (std::is_same_v<C, FindCommand>) return "finding: ";
  return {};
}

// The family's subcommand in the multi-line layout: the value under the command, not the
// command itself.
template <class C>
std::string family_dump(const C& command) {
  if constexpr (requires { command.cmd; }) {
    return debug_pretty(command.cmd);
  } else {
    return debug_pretty(command);  // a family that has not landed: never read from a file
  }
}

}  // namespace

CliResult<std::vector<Commands>> read_commands(YamlNode tree) {
  // The list reader words a tree that is not a sequence; the elements are read one at a time.
  if (!tree.is_sequence()) return tl::unexpected(read_list<CommandsHelper>(tree).error());
  std::vector<Commands> commands;
  commands.reserve(tree.children.size());
  for (YamlNode& element : tree.children) {
    auto form = read_value<CommandsHelper>(element);
    if (!form) return tl::unexpected(std::move(form.error()));
    element = YamlNode();
    commands.push_back(std::visit(
        [](auto& c) {
          if constexpr (std::is_same_v<std::decay_t<decltype(c)>, CreateForm>) {
            return Commands(CreateCommand{std::move(c.create)});
          } else {
            return Commands(std::move(c));
          }
        },
        *form));
  }
  return commands;
}

std::string one_line_form(const Commands& command) { return debug_line(command); }

CliResult<std::string> dry_run_entry(const Commands& command, bool migration) {
  return std::visit(
      [&](const auto& c) -> CliResult<std::string> {
        using C = std::decay_t<decltype(c)>;
        if (migration) {
          constexpr std::string_view label = migration_label<C>();
          if (label.empty()) return tl::unexpected(not_in_migration(command));
          return "\n" + std::string(label) + family_dump(c) + "\n";
        }
        constexpr std::string_view label = batch_label<C>();
        if (label.empty()) return tl::unexpected(not_in_batch(command));
        return "\t" + std::string(label) + family_dump(c) + "\n";
      },
      command);
}

CliError not_in_batch(const Commands& command) {
  return CliError::message("non Get/Find/Query command in batch " + one_line_form(command));
}

CliError not_in_migration(const Commands& command) {
  return CliError::message("non CUD command in batch " + one_line_form(command));
}

}  // namespace qel::cli
