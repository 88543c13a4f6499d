#include "qel_cli/src/commands/command_records.h"

#include <optional>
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

// One element of a file as its command: the first form that reads it.
CliResult<Commands> read_command(const YamlNode& element) {
  auto form = read_value<CommandsHelper>(element);
  if (!form) return tl::unexpected(std::move(form.error()));
  return std::visit(
      [](auto& c) {
        if constexpr (std::is_same_v<std::decay_t<decltype(c)>, CreateForm>) {
          return Commands(CreateCommand{std::move(c.create)});
        } else {
          return Commands(std::move(c));
        }
      },
      *form);
}

}  // namespace

CliResult<std::vector<Commands>> read_commands(YamlNode tree) {
  // The list reader words a tree that is not a sequence; the elements are read one at a time.
  if (!tree.is_sequence()) return tl::unexpected(read_list<CommandsHelper>(tree).error());
  std::vector<Commands> commands;
  commands.reserve(tree.children.size());
  for (YamlNode& element : tree.children) {
    auto command = read_command(element);
    if (!command) return tl::unexpected(std::move(command.error()));
    element = YamlNode();
    commands.push_back(std::move(*command));
  }
  return commands;
}

CliResult<void> read_commands(std::string_view text, const std::function<bool(Commands)>& take) {
  YamlItemReader reader(text);
  auto is_sequence = reader.open();
  if (!is_sequence) return cli_fail(std::move(is_sequence.error().message));
  if (!*is_sequence) {
    // Another top level: the whole tree, small or refused, gets the list reader's words.
    auto tree = parse_yaml(text);
    if (!tree) return tl::unexpected(CliError(std::move(tree.error())));
    auto commands = read_commands(std::move(*tree));
    if (!commands) return tl::unexpected(std::move(commands.error()));
    for (Commands& command : *commands) {
      if (!take(std::move(command))) break;
    }
    return {};
  }
  std::optional<CliError> unread;  // the first element that no form reads
  bool taking = true;
  for (;;) {
    auto element = reader.next();
    if (!element) return cli_fail(std::move(element.error().message));
    if (!*element) break;
    if (unread) continue;  // only the text is still checked
    auto command = read_command(**element);
    if (!command) {
      unread = std::move(command.error());
    } else if (taking) {
      taking = take(std::move(*command));
    }
  }
  if (unread) return tl::unexpected(std::move(*unread));
  return {};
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
