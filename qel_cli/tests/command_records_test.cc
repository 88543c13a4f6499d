// Commands as elements of batch and migration files: which form reads an element, and how a
// command is named in the refusals of a run.

#include "qel_cli/src/commands/command_records.h"

#include <gtest/gtest.h>

#include <string>

#include "sdk/src/text/yaml_node.h"

namespace qel::cli {
namespace {

// The one-line form of each command of a file, or the reader's message.
std::string read_file_text(const std::string& yaml) {
  // A YAML syntax error is marked "yaml: " and a reader's refusal "error: ", so the two failure
  // sources stay apart.
  auto tree = parse_yaml(yaml);
  if (!tree) return "yaml: " + tree.error().message;
  auto commands = read_commands(*tree);
  if (!commands) return "error: " + commands.error().to_string();
  std::string out;
  // Each command ends with a line feed, so an empty list gives "" and a list of one gives one
  // line.
  for (const auto& command : *commands) out += one_line_form(command) + "\n";
  return out;
}

// The single text given for any element no form reads, whatever is wrong inside it.
constexpr std::string_view k_no_form =
    "error: data did not match any variant of untagged enum CommandsHelper";

// The forms of the families that have landed. The create form holds its subcommand under
// `create`, where the command and its one-line form hold it as `cmd`.
TEST(CommandRecordsTest, FormsOfTheCommands) {
  struct Case {
    std::string name;
    std::string yaml;
    std::string want;
  };
  // A copy as std::string, so it fits the table's string field.
  const std::string no_form(k_no_form);
  // Each table row records a rule of the reader. dry_run is required. file must be a string, so
  // unquoted 12 is refused and '12' is accepted. Unknown keys are skipped, but a repeated key is
  // refused. Fields can come by position, or as a sequence. cmd values are lowercase. Convert
  // message defaults its format to Raw. Only one subcommand may be given. A failing element fails
  // the whole list. Create keys are camelCase, never the command-line kebab form.
  const Case cases[] = {
      {"run", "- {file: a.yaml, dry_run: true, cmd: batch}",
       "Run { file: \"a.yaml\", dry_run: true, cmd: Batch }\n"},
      {"run without dry_run", "- {file: a.yaml, cmd: batch}", no_form},
      {"file as an unquoted number", "- {file: 12, dry_run: false, cmd: migration}", no_form},
      {"file as a quoted number", "- {file: '12', dry_run: false, cmd: migration}",
       "Run { file: \"12\", dry_run: false, cmd: Migration }\n"},
      {"unknown keys are skipped", "- {file: a, dry_run: false, cmd: batch, extra: [1, 2]}",
       "Run { file: \"a\", dry_run: false, cmd: Batch }\n"},
      {"a key given twice", "- {file: a, file: b, dry_run: false, cmd: batch}", no_form},
      {"fields by position", "- {0: a, 1: false, 2: migration}",
       "Run { file: \"a\", dry_run: false, cmd: Migration }\n"},
      {"fields as a sequence", "- [a, false, batch]",
       "Run { file: \"a\", dry_run: false, cmd: Batch }\n"},
      {"an unknown file kind", "- {file: a, dry_run: false, cmd: Batch}", no_form},
      {"convert", "- cmd: {id: {to: Base64, data: '00ff'}}",
       "Convert { cmd: Id { to: Base64, data: \"00ff\" } }\n"},
      {"convert message without its format", "- cmd: {message: {data: '[1]', cmd: role}}",
       "Convert { cmd: Message { data: \"[1]\", format: Raw, cmd: Role } }\n"},
      {"two subcommands at once", "- cmd: {id: {to: Uuid, data: '00'}, accountChain: {}}", no_form},
      {"a command name alone", "- convert", no_form},
      {"a null element", "- ~", no_form},
      {"texts keep their escapes", "- {file: \"a\\\"b\\n\\t\\u0001\", dry_run: false, cmd: batch}",
       "Run { file: \"a\\\"b\\n\\t\\u{1}\", dry_run: false, cmd: Batch }\n"},
      {"the first element that fails ends the reading",
       "- {file: a, dry_run: false, cmd: batch}\n- {file: a, dry_run: false, cmd: bach}", no_form},
      {"an empty list", "[]", ""},
      {"a mapping at the top", "a: 1", "error: invalid type: map, expected a sequence"},
      {"create uuid without a count", "- create: {uuid: {}}",
       "Create { cmd: Uuid { multiple: None } }\n"},
      {"create uuid with a count", "- create: {uuid: {multiple: 2}}",
       "Create { cmd: Uuid { multiple: Some(2) } }\n"},
      {"collection metadata as a list", "- create: {collectionMetadata: [people, a.B]}",
       "Create { cmd: CollectionMetadata { name: \"people\", descriptor: \"a.B\" } }\n"},
      {"create under cmd, as the command holds it", "- cmd: {uuid: {}}", no_form},
      {"a create subcommand named alone", "- create: uuid", no_form},
      {"two create subcommands at once", "- create: {uuid: {}, image: {name: a}}", no_form},
      {"the command-line name", "- create: {key-pair: {format: Der, algorithm: P256}}", no_form},
      {"key pair without its format", "- create: {keyPair: {algorithm: P256}}", no_form},
  };
  // The row's name appears in any failure, because the wanted texts repeat.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(read_file_text(c.yaml), c.want);
  }
}

// An element that no form reads is refused with the reader's one text.
TEST(CommandRecordsTest, ElementsNoFormReadsAreRefused) {
  // Neither an unknown subcommand inside cmd nor an element with none of the known keys gets a
  // message of its own.
  for (const std::string yaml : {"- {cmd: {account: {id: x}}}", "- {nothing: here}"}) {
    SCOPED_TRACE(yaml);
    EXPECT_EQ(read_file_text(yaml), k_no_form);
  }
}

TEST(CommandRecordsTest, RefusalsNameTheWholeCommandOnOneLine) {
  // The commands are built directly, not read, so the refusal text comes only from one_line_form's
  // rendering.
  const Commands run = RunCommand{"b.yaml", false, Run::Migration};
  const Commands convert = ConvertCommand{ConvertId{BinFormat::Uuid, "00"}};
  // The secret shows as "***" in the refusal; the sign-in record's fields appear in full.
  const Commands auth = Auth{"alice", SecretText{"s3cret"}, true};
  const Commands tarsil = TarsilAuth{"https://x", SecretText{"s3cret"}, false};
  // The directory entry is filled in after construction, so its nested Ledger form goes into the
  // command.
  CreateDirectoryEntry ledger_entry;
  ledger_entry.cmd = DirEntryLedger{"op", "https://l"};
  const Commands directory = CreateCommand{ledger_entry};
  struct Case {
    const Commands& command;
    bool migration;
    std::string want;
  };
  // The flag picks the wording: true gives "non CUD command in batch", false gives "non
  // Get/Find/Query command in batch", each followed by the command's one-line form.
  const Case cases[] = {
      {run, false,
       "non Get/Find/Query command in batch Run { file: \"b.yaml\", dry_run: false, cmd: "
       "Migration }"},
      {run, true,
       "non CUD command in batch Run { file: \"b.yaml\", dry_run: false, cmd: Migration }"},
      {convert, true, "non CUD command in batch Convert { cmd: Id { to: Uuid, data: \"00\" } }"},
      {convert, false,
       "non Get/Find/Query command in batch Convert { cmd: Id { to: Uuid, data: \"00\" } }"},
      // The sign-in commands hold their options record as one value.
      {auth, true,
       "non CUD command in batch Auth(Auth { username: Some(\"alice\"), password: "
       "Some(\"***\"), stdout: true })"},
      {tarsil, false,
       "non Get/Find/Query command in batch TarsilAuth(TarsilAuth { auth_url: \"https://x\", "
       "client_secret: \"***\", stdout: false })"},
      {directory, false,
       "non Get/Find/Query command in batch Create { cmd: DirectoryEntry(Ledger { operator: "
       "\"op\", url: \"https://l\" }) }"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.want);
    // Every command in the table is refused for the mode its row gives, so a value here means a
    // wrong acceptance.
    auto entry = dry_run_entry(c.command, c.migration);
    ASSERT_FALSE(entry.has_value());
    EXPECT_EQ(entry.error().to_string(), c.want);
  }
}

}  // namespace
}  // namespace qel::cli
