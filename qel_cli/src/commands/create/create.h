#pragma once

// The `create` family: sixteen subcommands that make things on the ledger (accounts, documents,
// transfers, settlement locks, tokens) or locally (key pairs, identifiers).
//
//   qel create account --code USD --decimals 2          a root ledger account
//   qel create transfer -f FROM -t TO -a 100 -m memo    one transfer step
//   qel create lock --lock-id L --cycle-id C --account-id A --amount 5
//
// The record subcommands keep their options with their records (ledger_accounts.h, accounts.h,
// account_sets.h, banks.h, directory_entry.h, roles.h, role_bindings.h, transfer.h, locks.h);
// the others carry theirs inline, here.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "qel_cli/src/cli_error.h"
#include "qel_cli/src/commands/cli_value.h"
#include "qel_cli/src/commands/command_line.h"
#include "qel_cli/src/commands/create/account_sets.h"
#include "qel_cli/src/commands/create/accounts.h"
#include "qel_cli/src/commands/create/banks.h"
#include "qel_cli/src/commands/create/directory_entry.h"
#include "qel_cli/src/commands/create/ledger_accounts.h"
#include "qel_cli/src/commands/create/locks.h"
#include "qel_cli/src/commands/create/role_bindings.h"
#include "qel_cli/src/commands/create/roles.h"
#include "qel_cli/src/commands/create/transfer.h"
#include "qel_cli/src/commands/declare.h"
#include "qel_cli/src/utils/bin_format.h"
#include "sdk/src/account/account_id.h"
#include "sdk/src/format/describe.h"

namespace qel::cli {

class Context;

// `create collection-metadata` (hidden): a new document collection.
struct CreateCollectionMetadata {
  std::string name{};
  std::string descriptor{};  // full name of the protobuf message stored in it
};
constexpr auto describe(Tag<CreateCollectionMetadata>) {
  using A = CreateCollectionMetadata;
  return record("CollectionMetadata", field("name", &A::name), field("descriptor", &A::descriptor));
}
constexpr auto command_line(Tag<CreateCollectionMetadata>) {
  using A = CreateCollectionMetadata;
  return command<A>("collection-metadata", "Create a new collection on the ledger")
      .alias("c")
      .hidden()
      .args(option(&A::name, "--name").short_name('n').help("Set name of collection"),
            option(&A::descriptor, "--descriptor")
                .short_name('d')
                .help("Set descriptor name of protobuf message"));
}

// `create image`: a profile image, from base64 text or from a file (not both).
struct CreateImage {
  std::string name{};
  std::optional<std::string> data{};
  std::optional<std::string> file{};
};
constexpr auto describe(Tag<CreateImage>) {
  using A = CreateImage;
  return record("Image", field("name", &A::name), field("data", &A::data), field("file", &A::file));
}
constexpr auto command_line(Tag<CreateImage>) {
  using A = CreateImage;
  return command<A>("image", "Create a new profile image")
      .alias("i")
      .args(option(&A::name, "--name").short_name('n').help("Set name of profile image"),
            option(&A::data, "--data")
                .short_name('d')
                .help("Set image data base64 encoded")
                .conflicts_with("--file"),
            option(&A::file, "--file")
                .short_name('f')
                .help("Load image from file")
                .path()
                .conflicts_with("--data"));
}

// The key algorithm of `create key-pair`. Batch files write the name or its position alone
// (`algorithm: 1` is Ed25519).
enum class Algorithm : std::uint8_t { P256, Ed25519 };
constexpr auto describe(Tag<Algorithm>) {
  return bare_index_allowed(
      choice("Algorithm", unit("P256", Algorithm::P256), unit("Ed25519", Algorithm::Ed25519)));
}
template <>
struct CliValue<Algorithm> {
  static constexpr CliWords<Algorithm, 2> k_words{
      {{{"p256", Algorithm::P256}, {"ed25519", Algorithm::Ed25519}}}};
  static CliParsed<Algorithm> parse(std::string_view text) { return k_words.parse(text); }
  static auto possible_values() { return k_words.possible_values(); }
};

// `create key-pair`: a new key pair, kept in a file or printed whole.
struct CreateKeyPair {
  std::optional<std::string> file_path{};
  BinFormat format = BinFormat::Base64;
  Algorithm algorithm = Algorithm::P256;
};
constexpr auto describe(Tag<CreateKeyPair>) {
  using A = CreateKeyPair;
  return record("KeyPair", field("file_path", &A::file_path), field("format", &A::format),
                field("algorithm", &A::algorithm));
}
constexpr auto command_line(Tag<CreateKeyPair>) {
  using A = CreateKeyPair;
  return command<A>("key-pair", "Create a new keypair and print the public key")
      .alias("k")
      .alias("kp")
      .args(option(&A::file_path, "--file-path")
                .alias("--path")
                .alias("--fp")
                .help("File name to store keypair")
                .path(),
            option(&A::format, "--format")
                .short_name('f')
                .help("Set format of output")
                .default_value("base64"),
            option(&A::algorithm, "--algorithm").short_name('a').help("Set signing algorithm"));
}

// `create offline-token` (hidden): an offline token drawn from an account.
struct CreateOfflineToken {
  AccountId account{};
  std::uint64_t value = 0;
};
constexpr auto describe(Tag<CreateOfflineToken>) {
  using A = CreateOfflineToken;
  return record("OfflineToken", field("account", &A::account), field("value", &A::value));
}
constexpr auto command_line(Tag<CreateOfflineToken>) {
  using A = CreateOfflineToken;
  return command<A>("offline-token", "Create a offline token from an account")
      .alias("ot")
      .hidden()
      .args(option(&A::account, "--account").short_name('a'),
            option(&A::value, "--value").short_name('v'));
}

// `create uuid`: new random identifiers, one per line.
struct CreateUuid {
  std::optional<std::uint64_t> multiple{};
};
constexpr auto describe(Tag<CreateUuid>) {
  return record("Uuid", field("multiple", &CreateUuid::multiple));
}
constexpr auto command_line(Tag<CreateUuid>) {
  return command<CreateUuid>("uuid", "Generate new uuid(s)")
      .alias("u")
      .args(option(&CreateUuid::multiple, "--multiple")
                .short_name('m')
                .help("Set amount of uuids to be generated"));
}

// The parsed `create` command, in the order of help.
using Create = std::variant<CreateLedgerAccountArgs, CreateAccountMetadataArgs,
                            CreateAccountSetArgs, CreateBankArgs, CreateCollectionMetadata,
                            CreateDirectoryEntry, CreateImage, CreateKeyPair, CreateOfflineToken,
                            CreateRoleArgs, CreateRoleBindingArgs, CreateTransferArgs,
                            CreateLockArgs, ReleaseLockArgs, RedeemLocksForCycleArgs, CreateUuid>;
constexpr auto describe(Tag<Create>) {
  return variant_choice<Create>(
      "Create", newtype_alt<CreateLedgerAccountArgs>("account", "Account"),
      newtype_alt<CreateAccountMetadataArgs>("accountMetadata", "AccountMetadata"),
      newtype_alt<CreateAccountSetArgs>("accountSet", "AccountSet"),
      newtype_alt<CreateBankArgs>("bank", "Bank"),
      struct_alt<CreateCollectionMetadata>("collectionMetadata", "CollectionMetadata"),
      newtype_alt<CreateDirectoryEntry>("directoryEntry", "DirectoryEntry"),
      struct_alt<CreateImage>("image", "Image"), struct_alt<CreateKeyPair>("keyPair", "KeyPair"),
      struct_alt<CreateOfflineToken>("offlineToken", "OfflineToken"),
      newtype_alt<CreateRoleArgs>("role", "Role"),
      newtype_alt<CreateRoleBindingArgs>("roleBinding", "RoleBinding"),
      newtype_alt<CreateTransferArgs>("transfer", "Transfer"),
      newtype_alt<CreateLockArgs>("lock", "Lock"),
      newtype_alt<ReleaseLockArgs>("releaseLock", "ReleaseLock"),
      newtype_alt<RedeemLocksForCycleArgs>("redeemLocksForCycle", "RedeemLocksForCycle"),
      struct_alt<CreateUuid>("uuid", "Uuid"));
}

// Declares the subcommands of `create` on its command; compiled with the family.
ChoiceReader<Create> declare_command_line(Tag<Create>, CLI::App& app, GrammarScope& scope);

// Runs one `create` command: results on standard output, labels and notes on standard error.
CliResult<void> run(const Create& cmd, Context& context);

}  // namespace qel::cli
