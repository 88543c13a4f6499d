#pragma once

// The image store beside the ledger API: an image is stored (PUT) and fetched (GET) as raw
// bytes under "<base_url>images/<name>". Nothing is signed and no header of our own is sent.

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "sdk/src/error/qel_error.h"
#include "sdk/src/http/http_transport.h"

namespace qel {

class ImageClient {
 public:
  // `base_url`: the server address as "scheme://authority/" (ending in "/").
  ImageClient(std::string base_url, std::shared_ptr<HttpTransport> client);

  // Both refuse, before anything is sent, the names that are no path segment of their own:
  // the empty name, "." and "..". Even percent-encoded, a normalising proxy would read them as
  // the collection or a climb out of it. The refusal is marked `HttpError::is_invalid_request`.
  // Stores `bytes` under `name`; a status outside 200 to 299 fails, the reply body is not read.
  Result<void> put_image(std::string_view name, std::string_view bytes) const;
  // The bytes stored under `name` (possibly none); a status outside 200 to 299 fails, and so
  // does an image larger than k_image_bytes.
  Result<std::string> get_image(std::string_view name) const;

  const std::string& base_url() const { return base_url_; }
  const std::shared_ptr<HttpTransport>& client() const { return client_; }

 private:
  // The image's URL; the name is percent-encoded as one path segment (encode_path_segment), so
  // that "../" or "?" in it cannot point the request elsewhere.
  Result<std::string> url_of(std::string_view name) const;

  std::string base_url_;
  std::shared_ptr<HttpTransport> client_;
};

}  // namespace qel
