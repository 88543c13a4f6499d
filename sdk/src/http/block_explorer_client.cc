/*
 * Builds the block explorer's transaction query URL with libcurl's URL API and fetches it through
 * the shared HttpTransport. The reply is decoded as a TxnResponse. Each failure is returned as its
 * own Result error.
 */
#include "sdk/src/http/block_explorer_client.h"

#include <utility>

#include "curl_support/src/curl_support.h"
#include "sdk/src/http/http_failure.h"

namespace qel {

BlockExplorerClient::BlockExplorerClient(std::string base_url,
                                         std::shared_ptr<HttpTransport> client)
    : base_url_(std::move(base_url)), client_(std::move(client)) {}

BlockExplorerClient::BlockExplorerClient(const ImageClient& images)
    : BlockExplorerClient(images.base_url(), images.client()) {}

Result<std::string> transaction_query_url(std::string_view base_url, std::string_view id) {
  // Errors from normalize_http_url are passed on unchanged; later libcurl failures become builder
  // failures.
  auto base = normalize_http_url(base_url);
  if (!base) return fail(std::move(base.error()));
  auto loaded = curl_library();
  if (!loaded) return fail(builder_failure(std::move(loaded.error())));
  const CurlLibrary& curl = **loaded;
  CurlUrl url = parse_url(curl, *base);
  // Every parse failure of the normalized base is reported as out of memory.
  if (!url) return fail(builder_failure("out of memory"));
  // A reference that starts with "/" replaces the base's whole path and query.
  const std::string reference =
      "/block-explorer/api/v2/transactions?filter[id]=" + std::string(id);
  const CURLUcode code = curl.url_set(url.get(), CURLUPART_URL, reference.c_str(), 0);
  if (code != CURLUE_OK) return fail(builder_failure(curl.url_strerror(code)));
  auto resolved = read_url_part(curl, url.get(), CURLUPART_URL);
  if (!resolved) return fail(builder_failure("invalid URL"));
  return std::move(*resolved);
}

Result<TxnResponse> BlockExplorerClient::get_transaction_v2(std::string_view id) const {
  auto url = transaction_query_url(base_url_, id);
  if (!url) return fail(std::move(url.error()));
  auto answer = client_->send(HttpCall{.method = HttpMethod::Get, .url = *url});
  if (!answer) return fail(std::move(answer.error()));
  auto response = decode_txn_response(answer->body);
  // A decoding failure names the URL, so the message shows which query failed.
  if (!response) return fail(decoding_failure(*url, std::move(response.error())));
  return std::move(*response);
}

}  // namespace qel
