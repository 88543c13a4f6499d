#pragma once

// `find directory-entries`: aliases by handle prefix, a page at a time, and the ledgers of the
// directory service; printed in the multi-line debug form.

#include <optional>
#include <string>
#include <variant>

#include "qel_cli/src/cli_error.h"
#include "qel_cli/src/commands/command_line.h"
#include "codecs/src/uuid.h"

namespace qel::directory {
class Alias;
}

namespace qel::cli {
class Context;
}

namespace qel::cli::find {

// `find directory-entries alias`.
struct DirEntryAlias {
  std::string handle;
  std::optional<std::string> subject;
  std::optional<std::string> page_token;
};
constexpr auto describe(Tag<DirEntryAlias>) {
  return record("Alias", field("handle", &DirEntryAlias::handle),
                field("subject", &DirEntryAlias::subject),
                field("page_token", &DirEntryAlias::page_token));
}
constexpr auto command_line(Tag<DirEntryAlias>) {
  return command<DirEntryAlias>("alias", "")
      .alias("a")
      .args(option(&DirEntryAlias::handle, "--handle").short_name('a').help("By alias handle"),
            option(&DirEntryAlias::subject, "--subject").help("By subject id"),
            option(&DirEntryAlias::page_token, "--page-token")
                .alias("--token")
                .alias("--pt")
                .help("Next page token as returned by previous query"));
}

// `find directory-entries ledger`.
struct DirEntryLedger {};
constexpr auto describe(Tag<DirEntryLedger>) { return empty_record<DirEntryLedger>("Ledger"); }
constexpr auto command_line(Tag<DirEntryLedger>) {
  return command<DirEntryLedger>("ledger", "Find ledger entries").alias("l");
}

using DirEntry = std::variant<DirEntryAlias, DirEntryLedger>;
constexpr auto describe(Tag<DirEntry>) {
  return variant_choice<DirEntry>("DirEntry", struct_alt<DirEntryAlias>("alias", "Alias"),
                                  unit_alt<DirEntryLedger>("ledger", "Ledger"));
}

// A directory alias as printed: the display name is dropped.
struct PrettyAlias {
  enum class AliasType { Handle, Email, Phone };
  std::string handle;
  AliasType alias_type = AliasType::Handle;
  Uuid account_set_id{};
  std::string operator_;

  // Fails with "invalid length: expected 16 bytes, found {n}" unless the account set id has 16
  // bytes; an alias type other than 0, 1 and 2 is Handle.
  static CliResult<PrettyAlias> try_from(const directory::Alias& alias);
};

// The multi-line debug form: "PrettyAlias {", one line per field, "}" (no line end after it).
std::string debug_pretty(const PrettyAlias& alias);

// Makes one directory call with the bearer token of "access.token" and prints its answer: the
// aliases and the line "next: {token}", or the ledgers.
CliResult<void> find(const DirEntry& cmd, Context& context);

}  // namespace qel::cli::find
