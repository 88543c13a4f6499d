#include "qel_cli/src/commands/update/account_sets.h"

#include <utility>

#include "qel_cli/src/commands/update/store_update.h"

namespace qel::cli {

CliResult<bool> UpdateAccountSetArgs::build_from_args(DocumentUpdate<Document>& update) && {
  // The document starts without accounts, so the update carries exactly the given list.
  if (accounts) update.accounts(*accounts);
  if (auto owned = apply_owner(owner, update); !owned) return tl::unexpected(owned.error());
  return accounts.has_value() || owner.has_value();
}

}  // namespace qel::cli
