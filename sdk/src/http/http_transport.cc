#include "sdk/src/http/http_transport.h"

#include <algorithm>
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

// Why a transfer was stopped before its end.
enum class Stop : std::uint8_t {
  None, Status, Grpc, TooLarge, OutOfMemory, HeadIsEnough, ResendChange, ResendRead
};

// What the callbacks learn of the reply, and the rules they apply to it. The callbacks run
// inside libcurl: none of them throws, each says why it stopped the transfer here.
struct Reply {
  const HttpCall* call;
  const CurlLibrary* curl;
  CURL* handle;
  CappedBody body;
  ReplyHead head{};  // libcurl's status of the latest head, and whether the final one ended
  // The times the request was about to go out, on a connection new or kept, over the whole call.
  int sends = 0;
  Stop stop = Stop::None;
};

bool is_success(std::uint16_t status) { return status >= 200 && status <= 299; }

// "application/grpc", "application/grpc+proto", ...
bool is_grpc_content_type(std::string_view type) {
  constexpr std::string_view k_grpc = "application/grpc";
  return type.size() >= k_grpc.size() &&
         equals_ignoring_case(type.substr(0, k_grpc.size()), k_grpc);
}

// Whether a gRPC server gave the reply: its content type as libcurl read it, or a "grpc-status"
// field among those of `origins`.
bool is_grpc_reply(const Reply& reply, unsigned int origins) {
  const char* type = nullptr;
  reply.curl->easy_getinfo(reply.handle, CURLINFO_CONTENT_TYPE, &type);
  return (type != nullptr && is_grpc_content_type(type)) ||
         has_field(*reply.curl, reply.handle, "grpc-status", origins);
}

// The rules that the final head decides once it ended: whether the body is to be read at all.
Stop judge_head(const Reply& reply) {
  // libcurl takes a 101 as final and would read the other protocol as its body until the
  // connection ends, which a server may never do; no upgrade is ever asked for.
  if (reply.head.status() == 101) return Stop::Status;
  if (is_grpc_reply(reply, CURLH_HEADER)) return Stop::Grpc;
  if (!is_success(reply.head.status()) && !reply.call->keep_error_replies) return Stop::Status;
  curl_off_t length = -1;  // libcurl's, once the head ended; none: -1
  reply.curl->easy_getinfo(reply.handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
  if (length > 0 && static_cast<std::uint64_t>(length) > reply.call->max_reply_bytes) {
    return Stop::TooLarge;
  }
  if (!reply.call->read_body && is_success(reply.head.status())) return Stop::HeadIsEnough;
  return Stop::None;
}

// One line of a reply head (or of its trailers); taking less than was given stops the transfer.
std::size_t read_header(char* data, std::size_t size, std::size_t count, void* target) noexcept {
  auto* reply = static_cast<Reply*>(target);
  const std::size_t bytes = size * count;
  const bool was_ended = reply->head.is_ended();
  reply->head.note(std::string_view(data, bytes));
  // A field, an interim head's end, or a trailer.
  if (was_ended || !reply->head.is_ended()) return bytes;
  reply->stop = judge_head(*reply);
  return reply->stop == Stop::None ? bytes : 0;
}

std::size_t append_body(char* data, std::size_t size, std::size_t count, void* target) noexcept {
  auto* reply = static_cast<Reply*>(target);
  const std::size_t bytes = size * count;
  // A body before a final head ended: libcurl took a head for the final one that is not.
  if (!reply->head.is_ended()) {
    reply->stop = Stop::Status;
    return 0;
  }
  if (reply->body.append(data, bytes)) return bytes;
  reply->stop = reply->body.is_over_limit ? Stop::TooLarge : Stop::OutOfMemory;
  return 0;
}

std::size_t read_upload(char* buffer, std::size_t size, std::size_t count, void* source) noexcept {
  auto* rest = static_cast<std::string_view*>(source);
  const std::size_t bytes = std::min(size * count, rest->size());
  std::copy_n(rest->data(), bytes, buffer);
  rest->remove_prefix(bytes);
  return bytes;
}

// Called each time the request is about to go out, on a connection opened or kept. libcurl
// sends a read again by itself on a fresh connection when the kept one turned out dead, and
// when an HTTP/2 server refused its stream (REFUSED_STREAM, or a GOAWAY below it), up to five
// times; a read reaches the server at most twice, the transport's own second send included. A
// change goes on a fresh HTTP/1.1 connection, where libcurl never sends anything again: the
// count still ends it before a second send, whatever a libcurl to come may decide.
int count_send(void* target, char*, char*, int, int) noexcept {
  auto* reply = static_cast<Reply*>(target);
  const bool may_apply = reply->call->method != HttpMethod::Get;
  if (++reply->sends > (may_apply ? 1 : 2)) {
    reply->stop = may_apply ? Stop::ResendChange : Stop::ResendRead;
    return CURL_PREREQFUNC_ABORT;
  }
  return CURL_PREREQFUNC_OK;
}

// Whether the caller sends a header of this name itself.
bool has_header(const std::vector<std::string>& headers, std::string_view name) {
  for (const std::string& line : headers) {
    if (line.size() > name.size() && line[name.size()] == ':' &&
        equals_ignoring_case(std::string_view(line).substr(0, name.size()), name)) {
      return true;
    }
  }
  return false;
}

// A read's body is given whole (POSTFIELDS): libcurl sends it with the head, and sends it again
// by itself when a kept connection turns out dead. Any other body goes through a read callback:
// without a seek callback libcurl cannot rewind it to send it again, and fails the transfer
// instead (CURLE_SEND_FAIL_REWIND).
void set_body(const CurlLibrary& curl, CURL* handle, std::string_view body,
              std::string_view* upload) {
  curl.easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
  if (upload == nullptr) {
    // Never a null pointer: curl would then read the body from a callback.
    curl.easy_setopt(handle, CURLOPT_POSTFIELDS, body.data());
    return;
  }
  curl.easy_setopt(handle, CURLOPT_READFUNCTION, read_upload);
  curl.easy_setopt(handle, CURLOPT_READDATA, upload);
}

// Whether the whole request went out on its connection (its head and `body_size` bytes of
// body), so that the server may have acted on it; a failure before that (no connection, TLS, a
// proxy's refusal) left it unsent.
bool request_went_out(const CurlLibrary& curl, CURL* handle, std::size_t body_size) {
  long head_bytes = 0;
  curl_off_t body_bytes = 0;
  curl.easy_getinfo(handle, CURLINFO_REQUEST_SIZE, &head_bytes);
  curl.easy_getinfo(handle, CURLINFO_SIZE_UPLOAD_T, &body_bytes);
  return head_bytes > 0 && body_bytes >= 0 && static_cast<std::uint64_t>(body_bytes) >= body_size;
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
    Reply reply{&call, &curl, handle, CappedBody(call.max_reply_bytes)};
    // A read changes nothing on the ledger: libcurl may send it again on a fresh connection when
    // the kept one turns out dead. Any other request goes on a fresh HTTP/1.1 connection of its
    // own, so that it never meets a connection the server has given up; a connection lost
    // after it went out then leaves the ledger's side unknown, and it is not sent again.
    const bool may_apply = call.method != HttpMethod::Get;
    const std::string_view body = call.body.value_or("");
    std::string_view upload = body;
    CurlHeaders headers;
    // An empty value takes a header off that curl would send by itself.
    if (!has_header(call.headers, "accept")) append_header(curl, headers, "Accept:");
    append_header(curl, headers, "Expect:");
    curl.easy_setopt(handle, CURLOPT_URL, call.url.c_str());
    curl.easy_setopt(handle, CURLOPT_PROTOCOLS_STR, call.https_only ? "https" : "http,https");
    curl.easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    // The reply's head decides whether its body is read at all (read_header).
    curl.easy_setopt(handle, CURLOPT_FAILONERROR, 0L);
    curl.easy_setopt(handle, CURLOPT_ERRORBUFFER, error_text);
    curl.easy_setopt(handle, CURLOPT_HEADERFUNCTION, read_header);
    curl.easy_setopt(handle, CURLOPT_HEADERDATA, &reply);
    curl.easy_setopt(handle, CURLOPT_WRITEFUNCTION, append_body);
    curl.easy_setopt(handle, CURLOPT_WRITEDATA, &reply);
    curl.easy_setopt(handle, CURLOPT_PREREQFUNCTION, count_send);
    curl.easy_setopt(handle, CURLOPT_PREREQDATA, &reply);
    if (!roots_pem_.empty()) {
      // The extra roots go to curl as PEM text: its TLS library is its own, so no object of
      // ours may reach it. They take the place of curl's CA file; its CA directory, where the
      // system's roots are, stays trusted.
      curl_blob roots{roots_pem_.data(), roots_pem_.size(), CURL_BLOB_NOCOPY};
      curl.easy_setopt(handle, CURLOPT_CAINFO_BLOB, &roots);
    }
    if (may_apply) {
      curl.easy_setopt(handle, CURLOPT_FRESH_CONNECT, 1L);
      // Closed after its answer: a connection kept in the handle's cache is one more that a
      // later read may find dead, and libcurl would send the read again on each in turn.
      curl.easy_setopt(handle, CURLOPT_FORBID_REUSE, 1L);
      // An HTTP/2 server may refuse a stream (REFUSED_STREAM, GOAWAY) that libcurl would then
      // send again; over HTTP/1.1 nothing is ever sent twice.
      curl.easy_setopt(handle, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    }
    const bool has_body = call.body || may_apply;
    if (has_body) {
      // Sent as a POST of a known length, under the method's own name.
      curl.easy_setopt(handle, CURLOPT_POST, 1L);
      set_body(curl, handle, body, may_apply ? &upload : nullptr);
      if (call.method == HttpMethod::Get) curl.easy_setopt(handle, CURLOPT_CUSTOMREQUEST, "GET");
      if (call.method == HttpMethod::Put) curl.easy_setopt(handle, CURLOPT_CUSTOMREQUEST, "PUT");
      if (!has_header(call.headers, "content-type")) append_header(curl, headers, "Content-Type:");
    }
    if (call.content_length_header) {
      append_header(curl, headers,
                    "content-length: " + std::to_string(body.size()));
    }
    for (const std::string& line : call.headers) append_header(curl, headers, line);
    curl.easy_setopt(handle, CURLOPT_HTTPHEADER, headers.get());

    CURLcode code = perform_transfer(curl, handle, reply.head);
    // A read that went out on a kept connection (one was ready, and none was opened) and found
    // no answer there, which libcurl did not send again itself (the server gave the connection
    // up as the read went out, in a way libcurl does not take for that): sent once more, on a
    // fresh connection. A connection that could not be opened is no such case: the read is not
    // sent again.
    long connects = 0;
    curl.easy_getinfo(handle, CURLINFO_NUM_CONNECTS, &connects);
    long status = 0;  // libcurl's, of the latest status line it read; none: 0
    curl.easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
    if (!may_apply && code != CURLE_OK && reply.stop == Stop::None && status == 0 &&
        reply.sends > 0 && connects == 0) {
      const int sends = reply.sends;
      reply = Reply{&call, &curl, handle, CappedBody(call.max_reply_bytes)};
      reply.sends = sends;
      error_text[0] = '\0';
      curl.easy_setopt(handle, CURLOPT_FRESH_CONNECT, 1L);
      code = perform_transfer(curl, handle, reply.head);
      curl.easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
    }
    answer.status = static_cast<std::uint16_t>(status);
    // A "grpc-status" trailer shows only after the body.
    if (code == CURLE_OK && reply.stop == Stop::None && is_grpc_reply(reply, CURLH_TRAILER)) {
      reply.stop = Stop::Grpc;
    }
    // No final head ended (a status line alone, interim heads alone, a head cut short, also one
    // that libcurl took for final): after a request that may change something the server may
    // have applied it, whatever status came. A read fails with that status, as below.
    const bool went_out = status != 0 || request_went_out(curl, handle, body.size());
    if (may_apply && !reply.head.is_ended() && went_out) {
      return fail(connection_lost_failure(call.url, call.server));
    }
    switch (reply.stop) {
      case Stop::Grpc:
        return fail(grpc_reply_failure(call.url, reply.head.status(),
                                       may_apply ? std::optional(call.server) : std::nullopt));
      case Stop::Status:
        return fail(status_failure(call.url, reply.head.status(),
                                   may_apply ? std::optional(call.server) : std::nullopt));
      case Stop::TooLarge:
        return fail(too_large_failure(call.url, call.max_reply_bytes,
                                      may_apply ? std::optional(call.server) : std::nullopt));
      case Stop::OutOfMemory: return fail(body_failure(call.url, reply.body.failure()));
      case Stop::ResendChange: return fail(connection_lost_failure(call.url, call.server));
      case Stop::ResendRead:
        return fail(sending_failure(call.url, "the server left the request unprocessed twice"));
      case Stop::HeadIsEnough: return answer;
      case Stop::None: break;
    }
    // A body cut, or over TLS one that libcurl read up to the connection's end and that ended
    // without close_notify: after a request that may change something, the server may have
    // applied it.
    if (code != CURLE_OK && may_apply && went_out) {
      return fail(connection_lost_failure(call.url, call.server));
    }
    // A read's head that the connection's end left unended (a status line alone, an interim
    // head last): it fails with that status, as a final answer outside 2xx does.
    if (!is_success(answer.status) && answer.status != 0 && !call.keep_error_replies) {
      return fail(status_failure(call.url, answer.status,
                                 may_apply ? std::optional(call.server) : std::nullopt));
    }
    if (code != CURLE_OK) {
      std::string cause = error_text[0] != '\0' ? error_text : curl.easy_strerror(code);
      // A read's answer that began and did not end is broken.
      if (status != 0) return fail(body_failure(call.url, std::move(cause)));
      return fail(sending_failure(call.url, std::move(cause)));
    }
    answer.body = std::move(reply.body.text);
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
