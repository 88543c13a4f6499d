#include "qel_cli/src/commands/update/banks.h"

#include <utility>

#include "qel_cli/src/commands/update/store_update.h"

namespace qel::cli {

CliResult<bool> UpdateBankArgs::build_from_args(DocumentUpdate<Document>& update) && {
  if (auto owned = apply_owner(owner, update); !owned) return tl::unexpected(owned.error());
  if (short_name) update.short_name(std::move(*short_name));
  if (display_name) update.display_name(std::move(*display_name));
  // The given list replaces the stored one whole; an empty list leaves it alone.
  if (!accounts.empty()) {
    std::vector<sdk::model::BankAccountRef> refs;
    refs.reserve(accounts.size());
    for (const BankAccountRefArgs& account : accounts) {
      auto ref = account.to_bank_account_ref();
      if (!ref) return tl::unexpected(std::move(ref.error()));
      refs.push_back(std::move(*ref));
    }
    update.accounts(std::move(refs));
  }
  // The wire numbers of the statuses are those of the record's own enumeration.
  if (status) update.status(static_cast<sdk::model::Bank::BankStatus>(status->status));
  if (country_code) update.country_code(std::move(*country_code));
  if (endpoint) update.endpoint(std::move(endpoint->value));
  if (logo_url) update.logo_url(std::move(*logo_url));
  if (description) update.description(std::move(*description));
  if (bic_swift_code) update.bic_swift_code(std::move(bic_swift_code->value));
  return owner || short_name || display_name || !accounts.empty() || status || country_code ||
         endpoint || logo_url || description || bic_swift_code;
}

}  // namespace qel::cli
