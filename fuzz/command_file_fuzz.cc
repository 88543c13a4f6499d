// Batch and migration files: YAML text read as a list of commands through every family's own
// record, as `qel run` loads it. Each command that reads must print its one-line form and its
// dry-run entry in both kinds of file, and a create command that a migration turns into a
// document must build it (or refuse, saying why) without a ledger.

#include <string>
#include <utility>
#include <variant>

#include "fuzz/fuzz_check.h"
#include "protos/src/insert.h"
#include "qel_cli/src/commands/command_records.h"
#include "qel_cli/src/commands/create/store_create.h"
#include "sdk/src/text/yaml_node.h"

namespace {

using qel::fuzz::check;

// The owner a migration gives documents that name none: the signer's public key.
constexpr std::string_view k_owner =
    "0a7d8fa3c2e1b4f5061728394a5b6c7d8e9f0a1b2c3d4e5f60718293a4b5c6d7";

void build_documents(qel::cli::Create create) {
  std::visit(
      [](auto& args) {
        if constexpr (requires { std::move(args).build_from_options(std::string(k_owner)); }) {
          auto built = qel::cli::built_document(
              std::move(args).build_from_options(std::string(k_owner)));
          if (built) {
            (void)qel::protos::insert(std::move(*built));
          } else {
            check(!built.error().to_string().empty(), "a refused document says why");
          }
        }
      },
      create);
}

void check_command(qel::cli::Commands& command) {
  check(!qel::cli::one_line_form(command).empty(), "a command has a one-line form");
  for (bool migration : {false, true}) {
    auto entry = qel::cli::dry_run_entry(command, migration);
    check(entry ? !entry->empty() : !entry.error().to_string().empty(),
          "a dry run prints the command or says why not");
  }
  if (auto* create = std::get_if<qel::cli::CreateCommand>(&command)) {
    build_documents(std::move(create->cmd));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto tree = qel::parse_yaml(qel::fuzz::as_text(data, size));
  if (!tree) return 0;
  auto commands = qel::cli::read_commands(std::move(*tree));
  if (!commands) {
    check(!commands.error().to_string().empty(), "a refused file says why");
    return 0;
  }
  for (auto& command : *commands) check_command(command);
  return 0;
}
