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

  // Both refuse a name that check_image_name refuses, before anything is sent.
  // Stores `bytes` under `name`; a status outside 200 to 299 fails, the reply body is not read.
  Result<void> put_image(std::string_view name, std::string_view bytes) const;
  // The bytes stored under `name` (possibly none); a status outside 200 to 299 fails, and so
  // does an image larger than k_image_bytes.
  Result<std::string> get_image(std::string_view name) const;

  const std::string& base_url() const { return base_url_; }
  const std::shared_ptr<HttpTransport>& client() const { return client_; }

 private:
  // The image's URL; the name is percent-encoded as one path segment, so that "../" or "?"
  // in it cannot point the request elsewhere.
  Result<std::string> url_of(std::string_view name) const;

  std::string base_url_;
  std::shared_ptr<HttpTransport> client_;
};

// Refuses the names that are no path segment of their own: the empty name, "." and "..". Sent
// even percent-encoded, a normalising proxy reads them as the collection or a climb out of it.
Result<void> check_image_name(std::string_view name);

// `text` percent-encoded as one URL path segment: everything but the unreserved characters
// (letters, digits, "-", ".", "_", "~") is written as %XX, and so are the dots of "." and "..".
std::string encode_path_segment(std::string_view text);

}  // namespace qel
