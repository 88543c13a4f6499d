/*
 * Builds each image's URL from the base URL and the name encoded as one path segment, then sends a
 * single PUT or GET through the shared transport. A name that cannot be encoded is refused before
 * anything is sent, and every failure of the send is passed up unchanged.
 */
#include "sdk/src/http/image_client.h"

#include <utility>

#include "codecs/src/percent.h"

namespace qel {

ImageClient::ImageClient(std::string base_url, std::shared_ptr<HttpTransport> client)
    : base_url_(std::move(base_url)), client_(std::move(client)) {}

Result<std::string> ImageClient::url_of(std::string_view name) const {
  auto segment = encode_path_segment(name);
  // encode_path_segment yields nothing for a name it will not encode as a segment of its own; the
  // refusal carries no status and is marked as an invalid request.
  if (!segment) {
    HttpError refused{"invalid image name \"" + std::string(name) +
                          "\": an image name is not empty, \".\" or \"..\"",
                      {},
                      std::nullopt};
    refused.is_invalid_request = true;
    return fail(std::move(refused));
  }
  return normalize_http_url(base_url_ + "images/" + *segment);
}

Result<void> ImageClient::put_image(std::string_view name, std::string_view bytes) const {
  auto url = url_of(name);
  if (!url) return fail(std::move(url.error()));
  auto answer = client_->send(
      HttpCall{.method = HttpMethod::Put, .url = *url, .body = bytes, .read_body = false});
  if (!answer) return fail(std::move(answer.error()));
  return {};
}

Result<std::string> ImageClient::get_image(std::string_view name) const {
  auto url = url_of(name);
  if (!url) return fail(std::move(url.error()));
  // The reply bound is raised to k_image_bytes for images only.
  auto answer = client_->send(
      HttpCall{.method = HttpMethod::Get, .url = *url, .max_reply_bytes = k_image_bytes});
  if (!answer) return fail(std::move(answer.error()));
  return std::move(answer->body);
}

}  // namespace qel
