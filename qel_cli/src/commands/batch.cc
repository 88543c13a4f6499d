#include "qel_cli/src/commands/batch.h"

#include <utility>
#include <vector>

#include "qel_cli/src/commands/command_records.h"
#include "qel_cli/src/commands/migration.h"
#include "qel_cli/src/output.h"
#include "codecs/src/read_file.h"
#include "sdk/document.pb.h"
#include "sdk/src/text/yaml_node.h"

namespace qel::cli {
namespace {

// The whole file read into commands before anything runs: an element that no form reads keeps
// every command of the file from running. The file is opened as typed, without the careful
// reader's checks.
CliResult<std::vector<Commands>> load_commands(const std::string& path) {
  auto file = ReadOnlyFile::open(path);
  if (!file) return cli_fail("file not found: " + path);
  const auto invalid = [&](const std::string& reason) {
    return cli_fail("invalid command file " + path + ": " + reason);
  };
  auto text = file->read_all();  // a directory opens, and fails here
  if (!text) return invalid(os_error_text(text.error()));
  auto tree = parse_yaml(*text);
  if (!tree) return invalid(tree.error().message);
  text->clear();
  text->shrink_to_fit();
  auto commands = read_commands(std::move(*tree));
  if (!commands) return invalid(commands.error().to_string());
  return commands;
}

CliResult<void> print_dry_run(const std::vector<Commands>& commands, bool migration) {
  for (const Commands& command : commands) {
    auto entry = dry_run_entry(command, migration);
    if (!entry) return tl::unexpected(std::move(entry.error()));
    if (auto written = write_stdout(*entry); !written) return written;
  }
  return {};
}

// Get and find commands, one after another, each exactly as typed on the command line.
CliResult<void> run_batch(std::vector<Commands> commands, Context& context) {
  for (Commands& command : commands) {
    if (!std::holds_alternative<GetCommand>(command) &&
        !std::holds_alternative<FindCommand>(command)) {
      return tl::unexpected(not_in_batch(command));
    }
    if (auto done = run_family(std::move(command), context); !done) return done;
  }
  return {};
}

// Every command converted before anything is sent: a file is sent whole or not at all.
CliResult<void> run_migration(std::vector<Commands> commands, Context& context) {
  std::vector<sdk::Operation> operations;
  operations.reserve(commands.size());
  for (Commands& command : commands) {
    auto operation = document_operation(std::move(command), context);
    if (!operation) return tl::unexpected(std::move(operation.error()));
    operations.push_back(std::move(*operation));
  }
  commands = {};  // the operations carry everything that is sent
  return submit_migration_operations(std::move(operations), context);
}

}  // namespace

CliResult<void> run(Run mode, const std::string& file, bool dry_run, Context& context) {
  auto commands = load_commands(file);
  if (!commands) return tl::unexpected(std::move(commands.error()));
  const bool migration = mode == Run::Migration;
  if (dry_run) return print_dry_run(*commands, migration);
  if (migration) return run_migration(std::move(*commands), context);
  return run_batch(std::move(*commands), context);
}

}  // namespace qel::cli
