#include "sdk/src/http/image_client.h"

#include <utility>

namespace qel {

ImageClient::ImageClient(std::string base_url, std::shared_ptr<HttpTransport> client)
    : base_url_(std::move(base_url)), client_(std::move(client)) {}

Result<std::string> ImageClient::url_of(std::string_view name) const {
  if (auto checked = check_image_name(name); !checked) return fail(std::move(checked.error()));
  return normalize_http_url(base_url_ + "images/" + encode_path_segment(name));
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
  auto answer = client_->send(
      HttpCall{.method = HttpMethod::Get, .url = *url, .max_reply_bytes = k_image_bytes});
  if (!answer) return fail(std::move(answer.error()));
  return std::move(answer->body);
}

Result<void> check_image_name(std::string_view name) {
  if (name.empty() || name == "." || name == "..") {
    return fail(HttpError{"invalid image name \"" + std::string(name) +
                              "\": an image name is not empty, \".\" or \"..\"",
                          {},
                          std::nullopt});
  }
  return {};
}

std::string encode_path_segment(std::string_view text) {
  constexpr char k_hex[] = "0123456789ABCDEF";
  // A whole segment of dots would climb the path: its dots are encoded too.
  if (text == "." || text == "..") return text == "." ? "%2E" : "%2E%2E";
  std::string out;
  out.reserve(text.size());
  for (unsigned char c : text) {
    const bool unreserved = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                            (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_' ||
                            c == '~';
    if (unreserved) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += k_hex[c >> 4];
      out += k_hex[c & 0x0f];
    }
  }
  return out;
}

}  // namespace qel
