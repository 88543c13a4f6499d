/*
 * Holds an account's stored names and identifiers. try_from fills it from the wire form, equality
 * compares it member by member, and describe prints it. describe lists all eight fields under
 * their member names, in declaration order.
 */
#pragma once

#include <string>

#include "sdk/model/model.pb.h"
#include "sdk/src/collections/public_key.h"
#include "sdk/src/collections/resource_id.h"
#include "sdk/src/error/qel_error.h"
#include "sdk/src/format/describe.h"

namespace qel {

// The stored names and identifiers of an account.
struct AccountMetadata {
  ResourceId id;
  // Wraps the wire's owner bytes, moved in by try_from without a check of their own.
  PublicKey owner;
  std::string profile_image_url;
  std::string name;
  std::string public_name;
  std::string isin;
  std::string dti;
  std::string issuer_bank_id;

  // Always succeeds.
  static Result<AccountMetadata> try_from(sdk::model::AccountMetadata wire);

  friend bool operator==(const AccountMetadata&, const AccountMetadata&) = default;
};

// The labels here are the printed text; a member added to the struct is not printed until a field
// entry for it is added.
constexpr auto describe(Tag<AccountMetadata>) {
  return record("AccountMetadata", field("id", &AccountMetadata::id),
                field("owner", &AccountMetadata::owner),
                field("profile_image_url", &AccountMetadata::profile_image_url),
                field("name", &AccountMetadata::name),
                field("public_name", &AccountMetadata::public_name),
                field("isin", &AccountMetadata::isin), field("dti", &AccountMetadata::dti),
                field("issuer_bank_id", &AccountMetadata::issuer_bank_id));
}

}  // namespace qel
