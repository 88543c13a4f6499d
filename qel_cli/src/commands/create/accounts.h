#pragma once

// The account-metadata subcommand's options and the document they become.

#include <optional>
#include <string>

#include "sdk/src/collections/uuid_text.h"
#include "sdk/src/collections/public_key.h"
#include "sdk/src/format/describe.h"

namespace qel::sdk::model {
class AccountMetadata;
}

namespace qel::create {

struct CreateAccountMetadataArgs {
  bool if_not_exists = false;  // carried only: an existing document is a note either way
  std::optional<Uuid> id{};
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

constexpr auto describe(Tag<CreateAccountMetadataArgs>) {
  using A = CreateAccountMetadataArgs;
  return record("CreateAccountMetadataArgs",
                defaulted(field("if_not_exists", &A::if_not_exists)), field("id", &A::id),
                field("owner", &A::owner), field("name", &A::name),
                field("public_name", &A::public_name),
                field("profile_image_url", &A::profile_image_url), field("isin", &A::isin),
                field("dti", &A::dti), field("issuer_bank_id", &A::issuer_bank_id));
}

}  // namespace qel::create
