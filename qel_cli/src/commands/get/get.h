#pragma once

// The `get` family: one item read and printed on standard output, from the ledger, the image
// store, the block explorer, the directory service or the run's own key.
//
//   qel get account ID [-f FORMAT]            (also account-metadata, account-set, bank, role,
//                                              role-binding: a document id)
//   qel get action ID [-f FORMAT]
//   qel get block-height | offline-key
//   qel get directory-entry -o OBJECT_ID
//   qel get image NAME
//   qel get key-pair | public-key [-f BIN_FORMAT]
//   qel get transfer ID [-e] [-f FORMAT]

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "qel_cli/src/cli_error.h"
#include "qel_cli/src/commands/command_line.h"
#include "qel_cli/src/commands/declare.h"
#include "qel_cli/src/utils/bin_format.h"
#include "sdk/src/account/account_id.h"
#include "sdk/src/collections/resource_id.h"
#include "sdk/src/format/describe.h"
#include "sdk/src/format/format.h"

namespace qel::cli {

class Context;

// The six kinds of record read by their id.
enum class StoreItem : std::uint8_t { Account, AccountMetadata, AccountSet, Bank, Role, RoleBinding };

// The options of a get-by-id subcommand: the record's id and its output format. `Item` only
// keeps the six subcommands apart; the record is the same for each.
template <class Id, StoreItem Item>
struct GetStoreItemArgs {
  Id id{};
  Format format = Format::Raw;  // a batch record may leave it out
};
template <class Id, StoreItem Item>
constexpr auto describe(Tag<GetStoreItemArgs<Id, Item>>) {
  using A = GetStoreItemArgs<Id, Item>;
  // Only these keys: in files an element holding more is an update of the same kind.
  return known_keys_only(
      record("GetStoreItemArgs", field("id", &A::id), defaulted(field("format", &A::format))));
}

// Name, hidden alias and about text of each get-by-id subcommand, in StoreItem order.
struct StoreItemCommand {
  std::string_view name;
  std::string_view alias;
  std::string_view about;
};
inline constexpr std::array<StoreItemCommand, 6> k_store_item_commands{{
    {"account", "la", "Get ledger account information by id"},
    {"account-metadata", "a", "Get an account metadata record by id"},
    {"account-set", "as", "Get an account set record by id"},
    {"bank", "b", "Get a bank record by id"},
    {"role", "r", "Get a role record by id"},
    {"role-binding", "rb", "Get a role binding record by id"},
}};

inline constexpr std::string_view k_format_help = "Set output format (one of 'json', 'yaml', 'raw')";

template <class Id, StoreItem Item>
constexpr auto command_line(Tag<GetStoreItemArgs<Id, Item>>) {
  using A = GetStoreItemArgs<Id, Item>;
  constexpr StoreItemCommand c = k_store_item_commands[static_cast<std::size_t>(Item)];
  return command<A>(c.name, c.about)
      .alias(c.alias)
      .args(positional(&A::id, "ID").help("The record id"),
            option(&A::format, "--format")
                .short_name('f')
                .alias("--fmt")
                .value_name("FORMAT")
                .help(k_format_help)
                .default_value("raw"));
}

using GetAccount = GetStoreItemArgs<AccountId, StoreItem::Account>;
using GetAccountMetadata = GetStoreItemArgs<ResourceId, StoreItem::AccountMetadata>;
using GetAccountSet = GetStoreItemArgs<ResourceId, StoreItem::AccountSet>;
using GetBank = GetStoreItemArgs<ResourceId, StoreItem::Bank>;
using GetRole = GetStoreItemArgs<ResourceId, StoreItem::Role>;
using GetRoleBinding = GetStoreItemArgs<ResourceId, StoreItem::RoleBinding>;

// `get action`: an action by its transaction id.
struct GetAction {
  std::uint64_t id = 0;
  Format format = Format::Raw;  // a batch record may leave it out
};
constexpr auto describe(Tag<GetAction>) {
  return record("Action", field("id", &GetAction::id),
                defaulted(field("format", &GetAction::format)));
}
constexpr auto command_line(Tag<GetAction>) {
  return command<GetAction>("action", "Get an action by tx id")
      .alias("ac")
      .args(positional(&GetAction::id, "ID").help("The transaction id"),
            option(&GetAction::format, "--format")
                .short_name('f')
                .value_name("FORMAT")
                .help(k_format_help)
                .default_value("raw"));
}

// `get block-height`: the ledger's current block height.
struct GetBlockHeight {};
constexpr auto command_line(Tag<GetBlockHeight>) {
  return command<GetBlockHeight>("block-height", "Get current block height").alias("bh");
}

// `get directory-entry`: the URLs of a stored object, from the directory service.
struct GetDirectoryEntry {
  std::string object_id;
};
constexpr auto describe(Tag<GetDirectoryEntry>) {
  return record("DirectoryEntry", field("object_id", &GetDirectoryEntry::object_id));
}
constexpr auto command_line(Tag<GetDirectoryEntry>) {
  return command<GetDirectoryEntry>("directory-entry", "Get a directory entry")
      .alias("d")
      .args(option(&GetDirectoryEntry::object_id, "--object-id").short_name('o'));
}

// `get image`: an image of the image store, printed in base64.
struct GetImage {
  std::string name;
};
constexpr auto describe(Tag<GetImage>) {
  return record("Image", field("name", &GetImage::name));
}
constexpr auto command_line(Tag<GetImage>) {
  return command<GetImage>("image", "Get a profile image by id")
      .alias("i")
      .args(positional(&GetImage::name, "NAME").help("Image name"));
}

// `get key-pair`: the run's signing key (its PKCS#8 document).
struct GetKeyPair {
  BinFormat format = BinFormat::Base64;  // required in a batch record
};
constexpr auto describe(Tag<GetKeyPair>) {
  return record("KeyPair", field("format", &GetKeyPair::format));
}
constexpr auto command_line(Tag<GetKeyPair>) {
  return command<GetKeyPair>(
             "key-pair", "Display a key pair stored in a file or in QEL_SIGNING_KEY env variable")
      .alias("sk")
      .args(option(&GetKeyPair::format, "--format").short_name('f').default_value("base64"));
}

// `get offline-key`: the ledger's offline public key; hidden from the help.
struct GetOfflineKey {};
constexpr auto command_line(Tag<GetOfflineKey>) {
  return command<GetOfflineKey>("offline-key", "Get offline public key").alias("ok").hidden();
}

// `get public-key`: the public key of the run's signer.
struct GetPublicKey {
  BinFormat format = BinFormat::Base64;  // required in a batch record
};
constexpr auto describe(Tag<GetPublicKey>) {
  return record("PublicKey", field("format", &GetPublicKey::format));
}
constexpr auto command_line(Tag<GetPublicKey>) {
  return command<GetPublicKey>("public-key",
                               "Display a public key from a key pair stored in a file or in "
                               "QEL_SIGNING_KEY env variable")
      .alias("pk")
      .args(option(&GetPublicKey::format, "--format").short_name('f').default_value("base64"));
}

// `get transfer`: a transfer, plain or with its accounts looked up, with the signer that the
// block explorer knows.
struct GetTransfer {
  std::uint64_t id = 0;
  bool enhanced = false;        // required in a batch record
  Format format = Format::Raw;  // a batch record may leave it out
};
constexpr auto describe(Tag<GetTransfer>) {
  return record("Transfer", field("id", &GetTransfer::id),
                field("enhanced", &GetTransfer::enhanced),
                defaulted(field("format", &GetTransfer::format)));
}
constexpr auto command_line(Tag<GetTransfer>) {
  return command<GetTransfer>("transfer", "Get a transfer by id")
      .alias("t")
      .args(positional(&GetTransfer::id, "ID").help("The transaction id"),
            flag(&GetTransfer::enhanced, "--enhanced").short_name('e').help("Set enhanced result"),
            option(&GetTransfer::format, "--format")
                .short_name('f')
                .value_name("FORMAT")
                .help(k_format_help)
                .default_value("raw"));
}

// The parsed `get` command, in the order of help; a batch record may name a member by its
// position.
using Get = std::variant<GetAccount, GetAccountMetadata, GetAccountSet, GetAction, GetBank,
                         GetBlockHeight, GetDirectoryEntry, GetImage, GetKeyPair, GetOfflineKey,
                         GetPublicKey, GetRole, GetRoleBinding, GetTransfer>;
constexpr auto describe(Tag<Get>) {
  return variant_choice<Get>(
      "Get", newtype_alt<GetAccount>("account", "Account"),
      newtype_alt<GetAccountMetadata>("accountMetadata", "AccountMetadata"),
      newtype_alt<GetAccountSet>("accountSet", "AccountSet"),
      struct_alt<GetAction>("action", "Action"), newtype_alt<GetBank>("bank", "Bank"),
      unit_alt<GetBlockHeight>("blockHeight", "BlockHeight"),
      struct_alt<GetDirectoryEntry>("directoryEntry", "DirectoryEntry"),
      struct_alt<GetImage>("image", "Image"), struct_alt<GetKeyPair>("keyPair", "KeyPair"),
      unit_alt<GetOfflineKey>("offlineKey", "OfflineKey"),
      struct_alt<GetPublicKey>("publicKey", "PublicKey"), newtype_alt<GetRole>("role", "Role"),
      newtype_alt<GetRoleBinding>("roleBinding", "RoleBinding"),
      struct_alt<GetTransfer>("transfer", "Transfer"));
}

// Declares the subcommands of `get` on its command; compiled with the family.
ChoiceReader<Get> declare_command_line(Tag<Get>, CLI::App& app, GrammarScope& scope);

// Runs one `get` command: the item on standard output; only the notices of a missing image and
// of an unanswered block-explorer query go to standard error, and neither is a failure.
CliResult<void> run(const Get& cmd, Context& context);

}  // namespace qel::cli
