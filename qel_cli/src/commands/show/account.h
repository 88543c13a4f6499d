#pragma once

// The questions of `show account`, answered locally from the bits of an account id: its parent,
// whether it is an issuance account or a leaf, its depth, whether it lies below another id.

#include <string>
#include <string_view>
#include <variant>

#include "qel_cli/src/cli_error.h"
#include "qel_cli/src/commands/command_line.h"
#include "sdk/src/account/account_id.h"
#include "sdk/src/format/describe.h"

namespace qel::cli::show {

struct ParentId {};
constexpr auto command_line(Tag<ParentId>) {
  return command<ParentId>("parent-id", "Show parent Id of an account");
}

struct IsIssuance {};
constexpr auto command_line(Tag<IsIssuance>) {
  return command<IsIssuance>("is-issuance", "Show if account is an issuance account");
}

struct IsDescendantOf {
  std::string parent;  // checked when the question runs
};
constexpr auto describe(Tag<IsDescendantOf>) {
  return record("IsDescendantOf", field("parent", &IsDescendantOf::parent));
}
constexpr auto command_line(Tag<IsDescendantOf>) {
  return command<IsDescendantOf>("is-descendant-of",
                                 "Show if account is descendant of another account")
      .args(positional(&IsDescendantOf::parent, "PARENT").help("Account Id"));
}

struct IsEqOrDescendantOf {
  std::string parent;  // checked when the question runs
};
constexpr auto describe(Tag<IsEqOrDescendantOf>) {
  return record("IsEqOrDescendantOf", field("parent", &IsEqOrDescendantOf::parent));
}
constexpr auto command_line(Tag<IsEqOrDescendantOf>) {
  return command<IsEqOrDescendantOf>("is-eq-or-descendant-of", "Show if account is")
      .args(positional(&IsEqOrDescendantOf::parent, "PARENT").help("Account Id"));
}

struct IsLeaf {};
constexpr auto command_line(Tag<IsLeaf>) {
  return command<IsLeaf>("is-leaf", "Show if account is a leaf in the hierarchy");
}

struct Depth {};
constexpr auto command_line(Tag<Depth>) {
  return command<Depth>("depth", "Show account level in the hierarchy");
}

// One question about an account id; in batch files named by its Pascal-case name.
using Account = std::variant<ParentId, IsIssuance, IsDescendantOf, IsEqOrDescendantOf, IsLeaf,
                             Depth>;
constexpr auto describe(Tag<Account>) {
  return variant_choice<Account>(
      "Account", unit_alt<ParentId>("ParentId"), unit_alt<IsIssuance>("IsIssuance"),
      struct_alt<IsDescendantOf>("IsDescendantOf"),
      struct_alt<IsEqOrDescendantOf>("IsEqOrDescendantOf"), unit_alt<IsLeaf>("IsLeaf"),
      unit_alt<Depth>("Depth"));
}

// The checked account id of an id text: a UUID or even-length hex ("id must be a uuid or hex"),
// at least 16 bytes of which the first 16 count ("account id requires 16 bytes"), then the
// depth byte and the layout bits, failing with the account-id error's message.
CliResult<AccountId> try_convert(std::string_view text);

// Answers `question` about the id `id` as one line on standard output; the parent of a root
// account is the notice "account is root" on standard error instead, and no failure. The id is
// checked before the parent id.
CliResult<void> run(const Account& question, const std::string& id);

}  // namespace qel::cli::show
