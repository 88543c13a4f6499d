/*
 * Gets an access token by one form POST through libcurl, which is loaded on first use.
 * request_access_token checks everything before it opens a handle: the URL's scheme and host
 * (is_tls_url), the API key, and, over TLS only, the platform root bundle. It then configures the
 * handle, collects a size-capped reply and performs the transfer. HTTP errors, body-cap overflow,
 * other libcurl errors and undecodable replies each become a distinct message through
 * request_error.
 */
#include "sdk/src/grpc/token_request.h"

#include <optional>

#include "codecs/src/input_bounds.h"
#include "curl_support/src/curl_support.h"
#include "sdk/src/grpc/form_urlencoded.h"
#include "sdk/src/grpc/idp_api_key.h"
#include "sdk/src/grpc/platform_roots.h"
#include "sdk/src/grpc/token_response.h"

namespace qel {
namespace {

// The HTTP status is passed only once a reply status is known; failures before any reply carry
// none.
QelError request_error(std::string text, std::optional<std::uint16_t> status = std::nullopt) {
  return QelError(HttpError{std::move(text), {}, status});
}

bool is_loopback_host(const std::string& host) {
  return host == "localhost" || host == "[::1]" || host.rfind("127.", 0) == 0;
}

// Whether an absolute http(s) URL with a host goes over TLS; plain http to this machine only.
Result<bool> is_tls_url(const CurlLibrary& curl, const std::string& token_url) {
  // Any URL that libcurl will not parse is reported with this one message.
  CurlUrl url = parse_url(curl, token_url);
  if (!url) return fail(request_error("builder error: relative URL without a base"));
  const std::optional<std::string> scheme = read_url_part(curl, url.get(), CURLUPART_SCHEME);
  const std::optional<std::string> host = read_url_part(curl, url.get(), CURLUPART_HOST);
  // The host check comes before the scheme check, so a hostless URL fails here whatever its
  // scheme.
  if (!host || host->empty()) return fail(request_error("builder error: URL has no host"));
  if (scheme == "https") return true;
  if (scheme == "http" && is_loopback_host(*host)) return false;
  return fail(request_error("builder error: the token URL must use https"));
}

}  // namespace

Result<std::string> request_access_token(std::string_view token_url, std::string_view client_id,
                                         std::string_view client_secret) {
  auto loaded = curl_library();
  if (!loaded) return fail(request_error(std::move(loaded.error())));
  const CurlLibrary& curl = **loaded;
  const std::string url(token_url);
  // The error is already a request_error, so it is passed on unchanged.
  const Result<bool> is_tls = is_tls_url(curl, url);
  if (!is_tls) return fail(is_tls.error());
  const std::optional<std::string> api_key = idp_api_key();
  if (!api_key) return fail(request_error("builder error: invalid API key header value"));
  // Over TLS, the platform's roots, as every other TLS client of the run trusts them
  // (SSL_CERT_FILE moves them); libcurl would otherwise open its own bundle, whatever the
  // variable says.
  std::optional<std::string> roots;
  // Plain http to loopback never reads the roots file, so a missing bundle cannot fail it.
  if (*is_tls) {
    roots = read_platform_roots();
    if (!roots) {
      return fail(request_error("could not load platform certs: " + platform_roots_path()));
    }
  }

  CurlEasy handle(curl.easy_init());
  if (!handle) return fail(request_error("cannot start the HTTP client"));
  CurlHeaders headers;
  append_header(curl, headers, std::string(k_idp_api_key_header) + ": " + *api_key);
  append_header(curl, headers, "Accept: application/json");
  append_header(curl, headers, "Content-Type: application/x-www-form-urlencoded");
  // An empty "Expect:" stops libcurl from adding its 100-continue header and waiting before it
  // sends the form.
  append_header(curl, headers, "Expect:");
  const std::string form = to_form_urlencoded(
      {{"client_id", std::string(client_id)}, {"client_secret", std::string(client_secret)}});

  // A reply larger than k_token_reply_bytes stops the transfer with CURLE_WRITE_ERROR, handled
  // below.
  CappedBody body{k_token_reply_bytes};
  CURL* h = handle.get();
  curl.easy_setopt(h, CURLOPT_URL, url.c_str());
  curl.easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  // With redirects off, a 3xx reply reaches read_token_response as it stands.
  curl.easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
  // libcurl then uses no signals, which it needs when it runs off the main thread.
  curl.easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl.easy_setopt(h, CURLOPT_NOPROXY, "localhost,127.0.0.1,::1");
  // A status of 400 or above ends the transfer as CURLE_HTTP_RETURNED_ERROR before any body is
  // collected.
  curl.easy_setopt(h, CURLOPT_FAILONERROR, 1L);
  if (roots) {
    // With NOCOPY, libcurl keeps only a pointer, so `roots` must outlive the transfer.
    curl_blob roots_blob{roots->data(), roots->size(), CURL_BLOB_NOCOPY};
    curl.easy_setopt(h, CURLOPT_CAINFO_BLOB, &roots_blob);
    // Only that bundle: no directory of further roots beside it.
    curl.easy_setopt(h, CURLOPT_CAPATH, nullptr);
  }
  curl.easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
  curl.easy_setopt(h, CURLOPT_POST, 1L);
  // POSTFIELDS is not copied either; `form` stays alive until the function returns.
  curl.easy_setopt(h, CURLOPT_POSTFIELDS, form.data());
  // The explicit size stops libcurl from measuring the body with strlen.
  curl.easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(form.size()));
  collect_body(curl, h, body);
  ReplyHead head;
  watch_head(curl, h, head);

  const CURLcode code = perform_transfer(curl, h, head);
  long status = 0;
  // `status` stays 0 when no reply arrived.
  curl.easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
  if (code == CURLE_HTTP_RETURNED_ERROR) {
    return fail(request_error("HTTP status " + std::to_string(status),
                              static_cast<std::uint16_t>(status)));
  }
  // body.failure() explains why collection stopped, such as the size cap.
  if (code == CURLE_WRITE_ERROR) return fail(request_error(body.failure()));
  if (code != CURLE_OK) return fail(request_error(curl.easy_strerror(code)));
  auto token = read_token_response(body.text);
  if (!token) {
    // Only a 2xx reply gets this far, and its status is kept with the error.
    return fail(request_error("error decoding response body: " + token.error(),
                              static_cast<std::uint16_t>(status)));
  }
  return std::move(*token);
}

}  // namespace qel
