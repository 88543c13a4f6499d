#include "sdk/src/http/block_explorer_client.h"

#include <utility>

#include "sdk/src/http/http_failure.h"
#include "signing/src/curl_support.h"

namespace qel {

BlockExplorerClient::BlockExplorerClient(std::string base_url,
                                         std::shared_ptr<HttpTransport> client)
    : base_url_(std::move(base_url)), client_(std::move(client)) {}

BlockExplorerClient::BlockExplorerClient(const ImageClient& images)
    : BlockExplorerClient(images.base_url(), images.client()) {}

Result<std::string> transaction_query_url(std::string_view base_url, std::string_view id) {
  auto base = normalize_http_url(base_url);
  if (!base) return fail(std::move(base.error()));
  signing::CurlUrl url(curl_url());
  if (!url || curl_url_set(url.get(), CURLUPART_URL, base->c_str(), 0) != CURLUE_OK) {
    return fail(builder_failure("out of memory"));
  }
  // A reference that starts with "/" replaces the base's whole path and query.
  const std::string reference =
      "/block-explorer/api/v2/transactions?filter[id]=" + std::string(id);
  const CURLUcode code = curl_url_set(url.get(), CURLUPART_URL, reference.c_str(), 0);
  if (code != CURLUE_OK) return fail(builder_failure(curl_url_strerror(code)));
  auto resolved = signing::read_url_part(url.get(), CURLUPART_URL);
  if (!resolved) return fail(builder_failure("invalid URL"));
  return std::move(*resolved);
}

Result<TxnResponse> BlockExplorerClient::get_transaction_v2(std::string_view id) const {
  auto url = transaction_query_url(base_url_, id);
  if (!url) return fail(std::move(url.error()));
  auto answer = client_->send(HttpCall{.method = HttpMethod::Get, .url = *url});
  if (!answer) return fail(std::move(answer.error()));
  auto response = decode_txn_response(answer->body);
  if (!response) return fail(decoding_failure(*url, std::move(response.error())));
  return std::move(*response);
}

}  // namespace qel
