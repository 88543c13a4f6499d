#pragma once

// The `delete` family: one stored document removed by its id, in one of five collections.
//
//   qel delete role-binding 3f2e0c1a-...      qel delete bank 01AB

#include <string_view>
#include <variant>

#include "protos/src/collection.h"
#include "qel_cli/src/cli_error.h"
#include "qel_cli/src/collections/pretty_id.h"
#include "qel_cli/src/commands/collection_values.h"
#include "qel_cli/src/commands/command_line.h"
#include "qel_cli/src/commands/declare.h"
#include "sdk/document.pb.h"
#include "sdk/src/format/describe.h"

namespace qel::cli {

class Context;

// The options of every subcommand: the id of the document to delete. The subcommand names its
// collection, so each has a record type of its own with the same fields.
template <protos::Collection C>
struct DeleteStoreItemArgs {
  static constexpr protos::Collection k_collection = C;
  collections::PrettyId id{};
};
template <protos::Collection C>
constexpr auto describe(Tag<DeleteStoreItemArgs<C>>) {
  // Only `id`: an element holding more is another command's (a get or an update) in files.
  return known_keys_only(record("DeleteStoreItemArgs", field("id", &DeleteStoreItemArgs<C>::id)));
}

// Name, about text and hidden alias of each subcommand.
template <protos::Collection C>
constexpr auto command_line(Tag<DeleteStoreItemArgs<C>>) {
  using C_ = protos::Collection;
  constexpr auto names = [] {
    struct Names { std::string_view name, about, alias; };
    switch (C) {
      case C_::AccountMetadata:
        return Names{"account-metadata", "Delete an account-metadata record", "a"};
      case C_::AccountSets: return Names{"account-set", "Delete an AccountSet record", "as"};
      case C_::Roles: return Names{"role", "Delete a role record", "r"};
      case C_::RoleBindings: return Names{"role-binding", "Delete a role-binding record", "rb"};
      default: return Names{"bank", "Delete a bank record", "b"};
    }
  }();
  using A = DeleteStoreItemArgs<C>;
  return command<A>(names.name, names.about)
      .alias(names.alias)
      .args(positional(&A::id, "ID").help("Set record id"));
}

// The parsed `delete` command, in the order of help.
using Delete = std::variant<DeleteStoreItemArgs<protos::Collection::AccountMetadata>,
                            DeleteStoreItemArgs<protos::Collection::AccountSets>,
                            DeleteStoreItemArgs<protos::Collection::Roles>,
                            DeleteStoreItemArgs<protos::Collection::RoleBindings>,
                            DeleteStoreItemArgs<protos::Collection::Banks>>;
constexpr auto describe(Tag<Delete>) {
  using C = protos::Collection;
  return variant_choice<Delete>(
      "Delete",
      newtype_alt<DeleteStoreItemArgs<C::AccountMetadata>>("accountMetadata", "AccountMetadata"),
      newtype_alt<DeleteStoreItemArgs<C::AccountSets>>("accountSet", "AccountSet"),
      newtype_alt<DeleteStoreItemArgs<C::Roles>>("role", "Role"),
      newtype_alt<DeleteStoreItemArgs<C::RoleBindings>>("roleBinding", "RoleBinding"),
      newtype_alt<DeleteStoreItemArgs<C::Banks>>("bank", "Bank"));
}

// Declares the subcommands of `delete` on its command; compiled with the family.
ChoiceReader<Delete> declare_command_line(Tag<Delete>, CLI::App& app, GrammarScope& scope);

// Sends the one delete operation and writes "deleted {id} in {collection}" on standard error.
CliResult<void> run(const Delete& cmd, Context& context);

// The same delete operation, for migration files; nothing is sent and it cannot fail.
CliResult<sdk::Operation> document_operation(Delete cmd, Context& context);

}  // namespace qel::cli
