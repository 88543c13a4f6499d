#pragma once

// `update account-metadata`: chosen fields of one account-metadata document.

#include <optional>
#include <string>

#include "qel_cli/src/cli_error.h"
#include "qel_cli/src/commands/command_line.h"
#include "sdk/model/model.pb.h"
#include "sdk/src/collections/document_update.h"
#include "sdk/src/collections/uuid_text.h"
#include "sdk/src/format/describe.h"

namespace qel::cli {

struct UpdateAccountArgs {
  using Document = sdk::model::AccountMetadata;
  Uuid id{};
  std::optional<std::string> owner{};  // standard base64, decoded when the update is built
  std::optional<std::string> name{};
  std::optional<std::string> public_name{};
  std::optional<std::string> profile_image_url{};
  std::optional<std::string> isin{};
  std::optional<std::string> dti{};
  std::optional<std::string> issuer_bank_id{};

  // Sets each given field in the fixed order owner, name, public_name, profile_image_url, isin,
  // dti, issuer_bank_id; true when any was given. Fails with the base64 decoder's message.
  CliResult<bool> build_from_args(DocumentUpdate<Document>& update) &&;
};

constexpr auto describe(Tag<UpdateAccountArgs>) {
  using A = UpdateAccountArgs;
  return record("UpdateAccountArgs", field("id", &A::id), field("owner", &A::owner),
                field("name", &A::name), field("public_name", &A::public_name),
                field("profile_image_url", &A::profile_image_url), field("isin", &A::isin),
                field("dti", &A::dti), field("issuer_bank_id", &A::issuer_bank_id));
}

constexpr auto command_line(Tag<UpdateAccountArgs>) {
  using A = UpdateAccountArgs;
  return command<A>("account-metadata", "Update account metadata record")
      .alias("a")
      .args(positional(&A::id, "ID").help("Record id"),
            option(&A::owner, "--owner").short_name('o').help("Update owner field"),
            option(&A::name, "--name").short_name('n').help("Update account name"),
            option(&A::public_name, "--public-name").alias("--pn").help("Update sender name"),
            option(&A::profile_image_url, "--profile-image-url")
                .alias("--image")
                .alias("--pi")
                .help("Update profile image url"),
            option(&A::isin, "--isin").help("Update ISIN"),
            option(&A::dti, "--dti").help("Update DTI"),
            option(&A::issuer_bank_id, "--issuer-bank-id").help("Update Issuer Bank Id"));
}

}  // namespace qel::cli
