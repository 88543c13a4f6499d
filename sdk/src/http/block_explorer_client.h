#pragma once

// The block explorer beside the ledger API, asked for one transaction by id so that the public
// key of its signer can be shown. Nothing is signed and no header of our own is sent.

#include <memory>
#include <string>
#include <string_view>

#include "sdk/src/error/qel_error.h"
#include "sdk/src/http/http_transport.h"
#include "sdk/src/http/image_client.h"
#include "sdk/src/http/txn_response.h"

namespace qel {

class BlockExplorerClient {
 public:
  // `base_url`: the server address as "scheme://authority/".
  BlockExplorerClient(std::string base_url, std::shared_ptr<HttpTransport> client);
  // Takes over the image client's address and HTTP client.
  explicit BlockExplorerClient(const ImageClient& images);

  // The transactions whose id is `id` (text, as "42"), from
  // "<scheme://authority>/block-explorer/api/v2/transactions?filter[id]=<id>". A status outside
  // 200 to 299, a body over 4 MiB or one that does not decode fails (a Request error).
  Result<TxnResponse> get_transaction_v2(std::string_view id) const;

 private:
  std::string base_url_;
  std::shared_ptr<HttpTransport> client_;
};

// The query's URL: the reference resolved against `base_url`, replacing its path and query.
Result<std::string> transaction_query_url(std::string_view base_url, std::string_view id);

}  // namespace qel
