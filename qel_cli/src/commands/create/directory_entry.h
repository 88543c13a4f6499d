#pragma once

// `create directory-entry`: registers an alias or a ledger with the directory service, or asks
// it for an upload URL. One unary call carrying the operator's bearer token; nothing is signed.
//
//   qel create directory-entry alias -a alice -d Alice -t email -i <UUID> -o op-1
//   qel create directory-entry ledger -o op-1 -u https://ledger.example
//   qel create directory-entry object-url

#include <string>
#include <variant>

#include "qel_cli/src/cli_error.h"
#include "qel_cli/src/commands/command_line.h"
#include "sdk/src/collections/uuid_text.h"
#include "sdk/src/format/describe.h"

namespace qel::cli {

class Context;

// An alias: a handle, e-mail address or phone number pointing at an account set. Texts are sent
// as typed; the type is mapped when the request is built.
struct DirEntryAlias {
  std::string handle;
  std::string display_name;
  std::string alias_type;  // handle, email or phone, in any case
  Uuid account_set_id{};
  std::string operator_;
};
constexpr auto describe(Tag<DirEntryAlias>) {
  using A = DirEntryAlias;
  return record("Alias", field("handle", &A::handle), field("display_name", &A::display_name),
                field("alias_type", &A::alias_type), field("account_set_id", &A::account_set_id),
                field("operator", &A::operator_));
}
constexpr auto command_line(Tag<DirEntryAlias>) {
  using A = DirEntryAlias;
  return command<A>("alias", "Create a new alias entry in directory")
      .alias("a")
      .args(option(&A::handle, "--handle").short_name('a').help("Alias handle (unique)"),
            option(&A::display_name, "--display-name").short_name('d').help("Display name"),
            option(&A::alias_type, "--alias-type")
                .short_name('t')
                .help("Set alias type (handle, phone, email)"),
            option(&A::account_set_id, "--account-set-id")
                .short_name('i')
                .help("Set 'account set' id the alias is linked to"),
            option(&A::operator_, "--operator").short_name('o').help("Operator id"));
}

// A ledger: its operator and URL.
struct DirEntryLedger {
  std::string operator_;
  std::string url;
};
constexpr auto describe(Tag<DirEntryLedger>) {
  return record("Ledger", field("operator", &DirEntryLedger::operator_),
                field("url", &DirEntryLedger::url));
}
constexpr auto command_line(Tag<DirEntryLedger>) {
  using A = DirEntryLedger;
  return command<A>("ledger", "Create a new ledger entry in directory")
      .alias("l")
      .hidden()
      .args(option(&A::operator_, "--operator").short_name('o').help("Operator id"),
            option(&A::url, "--url").short_name('u').help("Ledger url"));
}

// A pre-signed URL for uploading an object.
struct DirEntryObjectUrl {};
constexpr auto describe(Tag<DirEntryObjectUrl>) {
  return empty_record<DirEntryObjectUrl>("ObjectUrl");
}
constexpr auto command_line(Tag<DirEntryObjectUrl>) {
  return command<DirEntryObjectUrl>("object-url", "Create an S3 object url").alias("o");
}

using CreateDirEntry = std::variant<DirEntryAlias, DirEntryLedger, DirEntryObjectUrl>;
constexpr auto describe(Tag<CreateDirEntry>) {
  return variant_choice<CreateDirEntry>("CreateDirEntry", struct_alt<DirEntryAlias>("alias", "Alias"),
                                        struct_alt<DirEntryLedger>("ledger", "Ledger"),
                                        unit_alt<DirEntryObjectUrl>("objectUrl", "ObjectUrl"));
}

// The `directory-entry` subcommand of create: one of the three entries. In batch files its
// content is a mapping whose first `alias`, `ledger` or `objectUrl` key is the entry (other keys
// are ignored); the debug form shows the entry alone, inside create's `DirectoryEntry(…)`.
struct CreateDirectoryEntry {
  CreateDirEntry cmd{};
};
constexpr auto describe(Tag<CreateDirectoryEntry>) {
  return flattened("DirectoryEntry", &CreateDirectoryEntry::cmd);
}
constexpr auto command_line(Tag<CreateDirectoryEntry>) {
  return command<CreateDirectoryEntry>(
             "directory-entry",
             "Create a directory entry (first requires keycloak auth. See `qel auth`)")
      .alias("d")
      .args(subcommands(&CreateDirectoryEntry::cmd));
}

// Sets up the directory client ("server addr missing", "authentication token not found",
// "failed to parse metadata value"), then makes the entry's one call. Prints on standard output
// only: "Alias entry for handle '{handle}' created successfully.", "Ledger entry created
// successfully.", or the object URLs and "Object URL created successfully.". An alias type
// other than handle, email or phone (any case) fails with "Invalid alias type" and sends
// nothing; a failed call fails with its status text.
CliResult<void> create_directory_entry(const CreateDirectoryEntry& entry, Context& context);

}  // namespace qel::cli
