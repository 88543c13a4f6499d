// The account listing: one signed page of account metadata, then every listed account read at
// once (the other typed reads come with ComposedReadsClient).

#include "sdk/src/http/http_signed_query.h"
#include "sdk/src/qel_core_client/read_listed_accounts.h"

namespace qel {

Result<std::vector<Account>> HttpClient::list_accounts(PageBuilder<NameOrOwnerFilter> page) const {
  auto listed = signed_query<sdk::ListAccountMetadataResponse>(
      to_list_account_metadata_request(std::move(page)), "accounts-metadata");
  if (!listed) return fail(std::move(listed.error()));
  return read_listed_accounts(*this, *listed);
}

}  // namespace qel
