#include "sdk/src/http/http_transport.h"

#include <algorithm>
#include <cctype>
#include <optional>
#include <utility>
#include <vector>

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include "curl_support/src/curl_support.h"
#include "sdk/src/http/http_failure.h"
#include "signing/src/openssl_ptr.h"

namespace qel {
namespace {

using signing::X509Ptr;

// Every certificate of a PEM text; other items (keys, lists) are passed over.
std::vector<X509Ptr> read_certificates(std::string_view pem) {
  std::vector<X509Ptr> certificates;
  BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
  if (bio == nullptr) return certificates;
  while (X509* cert = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr)) {
    certificates.emplace_back(cert);
  }
  ERR_clear_error();  // the end of the text reads as an error
  BIO_free(bio);
  return certificates;
}

// A reply body and the most it may hold.
struct ReplyBody {
  std::string* text;
  std::optional<std::size_t> max_bytes;
};

std::size_t append_body(char* data, std::size_t size, std::size_t count, void* target) {
  auto* body = static_cast<ReplyBody*>(target);
  const std::size_t bytes = size * count;
  // Taking less than was given aborts the transfer.
  if (body->max_bytes && body->text->size() + bytes > *body->max_bytes) return 0;
  body->text->append(data, bytes);
  return bytes;
}

// Whether the caller sends a header of this name itself.
bool has_header(const std::vector<std::string>& headers, std::string_view name) {
  for (const std::string& line : headers) {
    if (line.size() > name.size() && line[name.size()] == ':' &&
        std::equal(name.begin(), name.end(), line.begin(), [](char a, char b) {
          return std::tolower(static_cast<unsigned char>(a)) ==
                 std::tolower(static_cast<unsigned char>(b));
        })) {
      return true;
    }
  }
  return false;
}

void set_body(const CurlLibrary& curl, CURL* handle, std::string_view body) {
  curl.easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
  curl.easy_setopt(handle, CURLOPT_POSTFIELDS, body.data());
}

}  // namespace

class HttpTransport::Impl {
 public:
  // `roots_pem`: extra trusted roots, added to the system's (empty: none).
  explicit Impl(std::string roots_pem) : roots_pem_(std::move(roots_pem)) {
    auto curl = curl_library();
    if (curl) {
      handles_.emplace(**curl);
    } else {
      load_error_ = std::move(curl.error());
    }
  }

  Result<HttpAnswer> send(const HttpCall& call) {
    if (!handles_) return fail(sending_failure(call.url, load_error_));
    CURL* handle = handles_->take();
    if (handle == nullptr) return fail(sending_failure(call.url, "out of memory"));
    auto answer = perform(handles_->curl(), handle, call);
    handles_->give_back(handle);
    return answer;
  }

 private:
  Result<HttpAnswer> perform(const CurlLibrary& curl, CURL* handle, const HttpCall& call) {
    char error_text[CURL_ERROR_SIZE] = {};
    HttpAnswer answer;
    ReplyBody body{&answer.body, call.max_reply_bytes};
    CurlHeaders headers;
    // An empty value takes a header off that curl would send by itself.
    if (!has_header(call.headers, "accept")) append_header(curl, headers, "Accept:");
    append_header(curl, headers, "Expect:");
    curl.easy_setopt(handle, CURLOPT_URL, call.url.c_str());
    curl.easy_setopt(handle, CURLOPT_PROTOCOLS_STR, call.https_only ? "https" : "http,https");
    curl.easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    // 400 and above: the body goes unread, unless the caller wants it.
    curl.easy_setopt(handle, CURLOPT_FAILONERROR, call.keep_error_replies ? 0L : 1L);
    curl.easy_setopt(handle, CURLOPT_ERRORBUFFER, error_text);
    curl.easy_setopt(handle, CURLOPT_WRITEFUNCTION, append_body);
    curl.easy_setopt(handle, CURLOPT_WRITEDATA, &body);
    if (!roots_pem_.empty()) {
      // The extra roots go to curl as PEM text: its TLS library is its own, so no object of
      // ours may reach it. They take the place of curl's CA file; its CA directory, where the
      // system's roots are, stays trusted.
      curl_blob roots{roots_pem_.data(), roots_pem_.size(), CURL_BLOB_NOCOPY};
      curl.easy_setopt(handle, CURLOPT_CAINFO_BLOB, &roots);
    }
    switch (call.method) {
      case HttpMethod::Get:
        if (call.body) curl.easy_setopt(handle, CURLOPT_CUSTOMREQUEST, "GET");
        break;
      case HttpMethod::Post:
        curl.easy_setopt(handle, CURLOPT_POST, 1L);
        break;
      case HttpMethod::Put:
        curl.easy_setopt(handle, CURLOPT_CUSTOMREQUEST, "PUT");
        break;
    }
    if ((call.body || call.method != HttpMethod::Get) &&
        !has_header(call.headers, "content-type")) {
      append_header(curl, headers, "Content-Type:");
    }
    if (call.body || call.method != HttpMethod::Get) {
      // Never a null pointer: curl would then read the body from a callback.
      set_body(curl, handle, call.body.value_or(""));
    }
    if (call.content_length_header) {
      append_header(curl, headers,
                    "content-length: " + std::to_string(call.body.value_or("").size()));
    }
    for (const std::string& line : call.headers) append_header(curl, headers, line);
    curl.easy_setopt(handle, CURLOPT_HTTPHEADER, headers.get());

    const CURLcode code = curl.easy_perform(handle);
    long status = 0;
    curl.easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
    answer.status = static_cast<std::uint16_t>(status);
    const bool refused_status =
        code == CURLE_HTTP_RETURNED_ERROR || (code == CURLE_OK && status >= 400);
    if (refused_status && !call.keep_error_replies) {
      return fail(status_failure(call.url, answer.status));
    }
    if (code != CURLE_OK) {
      std::string cause = error_text[0] != '\0' ? error_text : curl.easy_strerror(code);
      // A reply head that arrived makes it a body failure.
      if (status != 0) return fail(body_failure(call.url, std::move(cause)));
      return fail(sending_failure(call.url, std::move(cause)));
    }
    return answer;
  }

  std::string roots_pem_;  // curl reads it in place
  std::optional<CurlHandlePool> handles_;  // none when libcurl cannot be loaded
  std::string load_error_;
};

std::shared_ptr<HttpTransport> HttpTransport::new_() {
  return std::shared_ptr<HttpTransport>(new HttpTransport(std::make_unique<Impl>(std::string())));
}

Result<std::shared_ptr<HttpTransport>> HttpTransport::new_with_root_pem(std::string_view pem) {
  if (read_certificates(pem).empty()) return fail(builder_failure("no PEM certificate found"));
  return std::shared_ptr<HttpTransport>(
      new HttpTransport(std::make_unique<Impl>(std::string(pem))));
}

HttpTransport::HttpTransport(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

HttpTransport::~HttpTransport() = default;

Result<HttpAnswer> HttpTransport::send(const HttpCall& call) const { return impl_->send(call); }

Result<std::string> normalize_http_url(std::string_view url) {
  auto loaded = curl_library();
  if (!loaded) return fail(builder_failure(std::move(loaded.error())));
  const CurlLibrary& curl = **loaded;
  CurlUrl parsed(curl.url());
  if (!parsed) return fail(builder_failure("out of memory"));
  const std::string text(url);
  const CURLUcode code = curl.url_set(parsed.get(), CURLUPART_URL, text.c_str(), 0);
  if (code != CURLUE_OK) return fail(builder_failure(curl.url_strerror(code)));
  auto scheme = read_url_part(curl, parsed.get(), CURLUPART_SCHEME);
  if (scheme != "http" && scheme != "https") {
    return fail(builder_failure("URL scheme is not allowed"));
  }
  auto normal = read_url_part(curl, parsed.get(), CURLUPART_URL);
  if (!normal) return fail(builder_failure("invalid URL"));
  return std::move(*normal);
}

}  // namespace qel
