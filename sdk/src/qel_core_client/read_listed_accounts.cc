#include "sdk/src/qel_core_client/read_listed_accounts.h"

#include <functional>
#include <memory>

#include "sdk/src/qel_core_client.h"
#include "sdk/src/qel_core_client/join_all.h"

namespace qel {

Result<std::vector<Account>> read_listed_accounts(const QelCoreClient& client,
                                                  const sdk::ListAccountMetadataResponse& page) {
  // Abandoned reads keep the client alive; a client that no shared_ptr owns is waited for.
  std::shared_ptr<const QelCoreClient> keep_alive = client.weak_from_this().lock();
  std::vector<std::function<Result<Account>()>> reads;
  for (const auto& entry : page.accounts()) {
    auto id = AccountId::try_from_be_slice(entry.id());
    if (!id) continue;
    // Captures only the id and the client, which `keep_alive` holds when reads are abandoned.
    reads.push_back([&client, id = *id] { return client.get_account(id); });
  }
  if (reads.empty()) return std::vector<Account>{};
  return try_join_all(std::move(reads), std::move(keep_alive));
}

}  // namespace qel
