/*
 * Declares the options of `create account-metadata` and ties them to two readers: `describe` names
 * the fields for batch records and debug text, and `command_line` binds them to flags, aliases and
 * help. After reading, `build_from_options` turns the options into the wire document. Every option
 * except the flag is optional, and an absent value is settled only when the document is built.
 */
#pragma once

// The account-metadata subcommand's options and the document they become.

#include <optional>
#include <string>

#include "qel_cli/src/commands/command_line.h"
#include "sdk/src/collections/public_key.h"
#include "sdk/src/collections/uuid_text.h"
#include "sdk/src/format/describe.h"

namespace qel::sdk::model {
// Only declared here; code that calls build_from_options needs the full generated definition,
// since the document is returned by value.
class AccountMetadata;
}

namespace qel::cli {

struct CreateAccountMetadataArgs {
  bool if_not_exists = false;  // carried only: an existing document is a note either way
  // An absent id is replaced by a random one at build time, so two builds of id-less options give
  // different ids.
  std::optional<Uuid> id{};
  // When absent, the caller's default owner is used instead.
  std::optional<PublicKey> owner{};
  std::optional<std::string> name{};
  std::optional<std::string> public_name{};
  std::optional<std::string> profile_image_url{};
  std::optional<std::string> isin{};
  std::optional<std::string> dti{};
  std::optional<std::string> issuer_bank_id{};

  // The document: the given id or a new random one, the given owner or `default_owner`, and the
  // texts with absent ones empty. Never fails.
  sdk::model::AccountMetadata build_from_options(std::string default_owner) &&;
};

// Only if_not_exists is wrapped in `defaulted`; the record's field names are the member names as
// written, in snake case.
constexpr auto describe(Tag<CreateAccountMetadataArgs>) {
  using A = CreateAccountMetadataArgs;
  return record("CreateAccountMetadataArgs", defaulted(field("if_not_exists", &A::if_not_exists)),
                field("id", &A::id), field("owner", &A::owner), field("name", &A::name),
                field("public_name", &A::public_name),
                field("profile_image_url", &A::profile_image_url), field("isin", &A::isin),
                field("dti", &A::dti), field("issuer_bank_id", &A::issuer_bank_id));
}

// The subcommand's alias is "a". `--public-name` and `--profile-image-url` take extra long
// aliases, while `--isin`, `--dti` and `--issuer-bank-id` have neither a short name nor an alias.
constexpr auto command_line(Tag<CreateAccountMetadataArgs>) {
  using A = CreateAccountMetadataArgs;
  return command<A>("account-metadata", "Create a new account metadata record on the ledger")
      .alias("a")
      .args(flag(&A::if_not_exists, "--if-not-exists")
                .short_name('e')
                .help("Ignore error if item exists"),
            option(&A::id, "--id").short_name('i').help("Set an account-metada id. Use uuid"),
            option(&A::owner, "--owner")
                .short_name('o')
                .help("Set owner of the account-metadata record"),
            option(&A::name, "--name").short_name('n').help("Set an account-metadata name"),
            option(&A::public_name, "--public-name")
                .alias("--pn")
                .help("Set a name to be shown in transfers as Sender"),
            option(&A::profile_image_url, "--profile-image-url")
                .alias("--image")
                .alias("--pi")
                .help("Set profile image url"),
            option(&A::isin, "--isin").help("Set ISIN for the issued asset"),
            option(&A::dti, "--dti").help("Set DTI for the issued asset"),
            option(&A::issuer_bank_id, "--issuer-bank-id").help("Set Issuer Bank Id"));
}

}  // namespace qel::cli
