/*
 * Turns the bank subcommand's options into a Bank document and creates it on the ledger.
 * build_from_options must be called on an rvalue, since it moves the owner's bytes out of the
 * options. create_bank first looks the id up on the ledger and only then hands the options to
 * store_create.
 */
#include "qel_cli/src/commands/create/banks.h"

#include <utility>

#include "qel_cli/src/commands/create/store_create.h"
#include "sdk/model/model.pb.h"
#include "sdk/src/qel_core_client.h"
#include "codecs/src/uuid.h"

namespace qel::cli {

CliResult<sdk::model::Bank> CreateBankArgs::build_from_options(std::string default_owner) && {
  sdk::model::Bank document;
  // A given id is kept, so running the same options again names the same bank; each build without
  // one draws a fresh random id.
  const Uuid document_id = id ? *id : new_uuid_v4();
  // The document holds the id's raw bytes, not its text form.
  document.set_id(std::string(document_id.begin(), document_id.end()));
  document.set_owner(owner ? std::move(owner->bytes) : std::move(default_owner));
  document.set_short_name(short_name.value_or(""));
  document.set_display_name(display_name.value_or(""));
  for (const BankAccountRefArgs& account : accounts) {
    auto ref = account.to_bank_account_ref();
    if (!ref) return tl::unexpected(std::move(ref.error()));
    *document.add_accounts() = std::move(*ref);
  }
  document.set_country_code(country_code ? country_code->value : "");
  document.set_endpoint(endpoint ? endpoint->value : "");
  document.set_logo_url(logo_url.value_or(""));
  document.set_description(description.value_or(""));
  document.set_bic_swift_code(bic_swift_code ? bic_swift_code->value : "");
  // The wire numbers of the statuses are those of the record's own enumeration.
  document.set_status(static_cast<sdk::model::Bank::BankStatus>(
      status ? status->status : collections::banks::BankStatus::Active));
  return document;
}

CliResult<void> create_bank(const CreateBankArgs& args, CreateRun& run) {
  if (args.id) {
    // The lookup uses the same raw-byte form of the id that the document stores.
    const std::string id_bytes(args.id->begin(), args.id->end());
    // Only a bank that comes back counts; any failure of the question lets the create go on.
    if (run.ledger_client().get_bank(id_bytes)) {
      run.note("bank " + format_uuid(*args.id) + " exists already\n");
      return {};
    }
  }
  auto stored = store_create(args, run, /*quiet=*/false);
  if (!stored) return tl::unexpected(std::move(stored.error()));
  return {};
}

}  // namespace qel::cli
