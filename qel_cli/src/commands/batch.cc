#include "qel_cli/src/commands/batch.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "qel_cli/src/commands/command_records.h"
#include "qel_cli/src/commands/migration.h"
#include "qel_cli/src/output.h"
#include "codecs/src/read_file.h"
#include "qel_cli/src/utils/bounded_read.h"
#include "sdk/document.pb.h"
#include "sdk/src/collections/encoded_operations.h"

namespace qel::cli {
namespace {

CliError invalid_file(const std::string& path, const std::string& reason) {
  return CliError::message("invalid command file " + path + ": " + reason);
}

// The file's text, read whole; the file is opened as typed, without the careful reader's
// checks.
CliResult<std::string> read_command_file(const std::string& path) {
  auto file = ReadOnlyFile::open(path);
  if (!file) return cli_fail("file not found: " + path);
  auto text = read_within(*file, k_command_file_bound, path);  // a directory opens, fails here
  if (!text) {
    return tl::unexpected(bounded_read_error(std::move(text.error()), [&](std::error_code code) {
      return invalid_file(path, os_error_text(code));
    }));
  }
  return std::move(*text);
}

// Reads the commands of the file's text, handing each to `take` as it is read (see
// read_commands). Whatever `take` does, a file that does not read whole fails here.
CliResult<void> load_commands(const std::string& path, std::string_view text,
                              const std::function<bool(Commands)>& take) {
  auto read = read_commands(text, take);
  if (!read) return tl::unexpected(invalid_file(path, read.error().to_string()));
  return {};
}

// One command of a batch, exactly as typed on the command line.
CliResult<void> run_batch_command(Commands command, Context& context) {
  if (!std::holds_alternative<GetCommand>(command) &&
      !std::holds_alternative<FindCommand>(command)) {
    return tl::unexpected(not_in_batch(command));
  }
  return run_family(std::move(command), context);
}

// A batch or a dry run: nothing runs or prints before the whole file has read, so a first
// reading drops each command and a second acts on it, each command held only while it acts.
CliResult<void> run_after_reading(const std::string& path, std::string_view text,
                                  const std::function<CliResult<void>(Commands)>& act) {
  if (auto read = load_commands(path, text, [](Commands) { return true; }); !read) return read;
  std::optional<CliError> failed;
  auto read = load_commands(path, text, [&](Commands command) {
    auto done = act(std::move(command));
    if (!done) failed = std::move(done.error());
    return done.has_value();
  });
  if (!read) return read;
  if (failed) return tl::unexpected(std::move(*failed));
  return {};
}

// Every command converted before anything is sent: a file is sent whole or not at all. Only the
// operations are kept, encoded: each command is converted and encoded as soon as it is read.
CliResult<void> run_migration(const std::string& path, std::string text, Context& context) {
  EncodedOperations operations;
  std::optional<CliError> failed;
  auto read = load_commands(path, text, [&](Commands command) {
    auto operation = document_operation(std::move(command), context);
    if (!operation) {
      failed = std::move(operation.error());
      return false;
    }
    operations.push_back(*operation);
    return true;
  });
  if (!read) return read;
  if (failed) return tl::unexpected(std::move(*failed));
  std::string().swap(text);  // the operations carry everything that is sent
  return submit_migration_operations(operations, context);
}

}  // namespace

CliResult<void> run(Run mode, const std::string& file, bool dry_run, Context& context) {
  auto text = read_command_file(file);
  if (!text) return tl::unexpected(std::move(text.error()));
  const bool migration = mode == Run::Migration;
  if (dry_run) {
    return run_after_reading(file, *text, [&](const Commands& command) -> CliResult<void> {
      auto entry = dry_run_entry(command, migration);
      if (!entry) return tl::unexpected(std::move(entry.error()));
      return write_stdout(*entry);
    });
  }
  if (migration) return run_migration(file, std::move(*text), context);
  return run_after_reading(file, *text, [&](Commands command) {
    return run_batch_command(std::move(command), context);
  });
}

}  // namespace qel::cli
