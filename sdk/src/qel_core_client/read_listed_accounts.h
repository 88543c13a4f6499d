#pragma once

#include <vector>

#include "sdk/api.pb.h"
#include "sdk/src/error/qel_error.h"
#include "sdk/src/types/account.h"

namespace qel {

class QelCoreClient;

// The second half of `list_accounts`, the same for every transport: keeps the page's entries
// whose id is a valid 16-byte account id (others are skipped silently), reads each kept account
// with the client's `get_account`, all at once (within the bound of join_all.h), and returns
// them in page order, or the first failure to arrive. Reads not started at that failure never
// start; when the client is owned by a shared_ptr, reads still running are abandoned, otherwise
// they are waited for. No entry kept: an empty list, no read.
Result<std::vector<Account>> read_listed_accounts(const QelCoreClient& client,
                                                  const sdk::ListAccountMetadataResponse& page);

}  // namespace qel
