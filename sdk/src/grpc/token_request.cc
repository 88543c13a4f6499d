#include "sdk/src/grpc/token_request.h"

#include <memory>
#include <optional>

#include <curl/curl.h>

#include "sdk/src/grpc/form_urlencoded.h"
#include "sdk/src/grpc/idp_api_key.h"
#include "sdk/src/grpc/token_response.h"

namespace qel {
namespace {

struct SlistFree {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
struct EasyFree {
  void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct UrlFree {
  void operator()(CURLU* url) const { curl_url_cleanup(url); }
};

QelError request_error(std::string text, std::optional<std::uint16_t> status = std::nullopt) {
  return QelError(HttpError{std::move(text), {}, status});
}

std::optional<std::string> url_part(CURLU* url, CURLUPart part) {
  char* text = nullptr;
  if (curl_url_get(url, part, &text, 0) != CURLUE_OK || text == nullptr) return std::nullopt;
  std::string out(text);
  curl_free(text);
  return out;
}

bool is_loopback_host(const std::string& host) {
  return host == "localhost" || host == "[::1]" || host.rfind("127.", 0) == 0;
}

// An absolute http(s) URL with a host; plain http to this machine only.
std::optional<QelError> check_url(const std::string& token_url) {
  std::unique_ptr<CURLU, UrlFree> url(curl_url());
  if (!url || curl_url_set(url.get(), CURLUPART_URL, token_url.c_str(), 0) != CURLUE_OK) {
    return request_error("builder error: relative URL without a base");
  }
  const std::optional<std::string> scheme = url_part(url.get(), CURLUPART_SCHEME);
  const std::optional<std::string> host = url_part(url.get(), CURLUPART_HOST);
  if (!host || host->empty()) return request_error("builder error: URL has no host");
  if (scheme == "https") return std::nullopt;
  if (scheme == "http" && is_loopback_host(*host)) return std::nullopt;
  return request_error("builder error: the token URL must use https");
}

std::size_t collect_body(char* data, std::size_t size, std::size_t count, void* target) {
  auto* body = static_cast<std::string*>(target);
  const std::size_t bytes = size * count;
  // Returning less than was given stops the transfer.
  if (body->size() + bytes > k_max_token_reply_bytes) return 0;
  body->append(data, bytes);
  return bytes;
}

}  // namespace

bool start_http_client() {
  static const bool k_started = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  return k_started;
}

Result<std::string> request_access_token(std::string_view token_url, std::string_view client_id,
                                         std::string_view client_secret) {
  if (!start_http_client()) return fail(request_error("cannot start the HTTP client"));
  const std::string url(token_url);
  if (auto refused = check_url(url)) return fail(std::move(*refused));
  const std::optional<std::string> api_key = idp_api_key();
  if (!api_key) return fail(request_error("builder error: invalid API key header value"));

  std::unique_ptr<CURL, EasyFree> handle(curl_easy_init());
  if (!handle) return fail(request_error("cannot start the HTTP client"));
  std::unique_ptr<curl_slist, SlistFree> headers;
  for (const std::string& line :
       {std::string(k_idp_api_key_header) + ": " + *api_key, std::string("Accept: application/json"),
        std::string("Content-Type: application/x-www-form-urlencoded"), std::string("Expect:")}) {
    headers.reset(curl_slist_append(headers.release(), line.c_str()));
  }
  const std::string form = to_form_urlencoded(
      {{"client_id", std::string(client_id)}, {"client_secret", std::string(client_secret)}});

  std::string body;
  CURL* h = handle.get();
  curl_easy_setopt(h, CURLOPT_URL, url.c_str());
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_NOPROXY, "localhost,127.0.0.1,::1");
  curl_easy_setopt(h, CURLOPT_FAILONERROR, 1L);
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
  curl_easy_setopt(h, CURLOPT_POST, 1L);
  curl_easy_setopt(h, CURLOPT_POSTFIELDS, form.data());
  curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(form.size()));
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, collect_body);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &body);

  const CURLcode code = curl_easy_perform(h);
  long status = 0;
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
  if (code == CURLE_HTTP_RETURNED_ERROR) {
    return fail(request_error("HTTP status " + std::to_string(status),
                              static_cast<std::uint16_t>(status)));
  }
  if (code != CURLE_OK) return fail(request_error(curl_easy_strerror(code)));
  auto token = read_token_response(body);
  if (!token) {
    return fail(request_error("error decoding response body: " + token.error(),
                              static_cast<std::uint16_t>(status)));
  }
  return std::move(*token);
}

}  // namespace qel
