#include "curl_support/src/curl_support.h"

#include <algorithm>
#include <cctype>

#include <openssl/ssl.h>

namespace qel {
namespace {

std::size_t append_capped(char* data, std::size_t size, std::size_t count, void* target) {
  // Taking less than was given aborts the transfer.
  return static_cast<CappedBody*>(target)->append(data, size * count) ? size * count : 0;
}

std::size_t note_head_line(char* data, std::size_t size, std::size_t count,
                           void* target) noexcept {
  static_cast<ReplyHead*>(target)->note(std::string_view(data, size * count));
  return size * count;
}

// `bytes` as people read a size: "4 MiB", "3 KiB", "1000 bytes".
std::string size_text(std::size_t bytes) {
  constexpr std::size_t k_kib = 1024;
  if (bytes != 0 && bytes % (k_kib * k_kib) == 0) return std::to_string(bytes >> 20) + " MiB";
  if (bytes != 0 && bytes % k_kib == 0) return std::to_string(bytes >> 10) + " KiB";
  return std::to_string(bytes) + " bytes";
}

bool contains_ignoring_case(std::string_view text, std::string_view word) noexcept {
  for (std::size_t at = 0; at + word.size() <= text.size(); ++at) {
    if (equals_ignoring_case(text.substr(at, word.size()), word)) return true;
  }
  return false;
}

// The reply a transfer on this thread is reading, while perform_transfer runs it: libcurl
// performs a transfer on the calling thread, and OpenSSL calls the info callback from within.
thread_local ReplyHead* t_reading = nullptr;

// OpenSSL's info callback: a close_notify alert read on the connection that carried the final
// head. An alert on any other connection (one that libcurl closes meanwhile, a proxy's TLS
// around the tunnel) says nothing of the answer.
void note_tls_info(const ssl_st* ssl, int where, int value) noexcept {
  if (where != SSL_CB_READ_ALERT || (value & 0xff) != SSL_AD_CLOSE_NOTIFY) return;
  ReplyHead* head = t_reading;
  if (head != nullptr && head->tls_session != nullptr && head->tls_session == ssl) {
    head->has_close_notify = true;
  }
}

// Called by libcurl with the context of each TLS connection it opens, before the handshake.
CURLcode watch_alerts(CURL*, void* ssl_context, void* library) noexcept {
  static_cast<const CurlLibrary*>(library)->tls_set_info_callback(
      static_cast<ssl_ctx_st*>(ssl_context), note_tls_info);
  return CURLE_OK;
}

// The library that made an object being freed: loaded, or the object would not exist.
const CurlLibrary& loaded() { return **curl_library(); }

}  // namespace

void CurlEasyFree::operator()(CURL* handle) const { loaded().easy_cleanup(handle); }

void CurlSlistFree::operator()(curl_slist* list) const { loaded().slist_free_all(list); }

void CurlUrlFree::operator()(CURLU* url) const { loaded().url_cleanup(url); }

void append_header(const CurlLibrary& curl, CurlHeaders& headers, const std::string& line) {
  // curl returns the same head (or the new node for an empty list), and leaves the list alone
  // when it cannot append: then it is freed here rather than leaked.
  curl_slist* longer = curl.slist_append(headers.get(), line.c_str());
  if (longer != nullptr) (void)headers.release();
  headers.reset(longer);
}

CurlUrl parse_url(const CurlLibrary& curl, const std::string& address) {
  CurlUrl url(curl.url());
  if (!url || curl.url_set(url.get(), CURLUPART_URL, address.c_str(), 0) != CURLUE_OK) {
    return nullptr;
  }
  return url;
}

std::optional<std::string> read_url_part(const CurlLibrary& curl, CURLU* url, CURLUPart part) {
  char* text = nullptr;
  if (curl.url_get(url, part, &text, 0) != CURLUE_OK || text == nullptr) return std::nullopt;
  std::string out(text);
  curl.free(text);
  return out;
}

bool CappedBody::append(const char* bytes, std::size_t size) noexcept {
  if (size > max_bytes - std::min(text.size(), max_bytes)) {
    is_over_limit = true;
    return false;
  }
  try {
    text.append(bytes, size);
  } catch (...) {  // std::bad_alloc or std::length_error: no exception may cross libcurl
    is_out_of_memory = true;
    return false;
  }
  return true;
}

std::string CappedBody::failure() const {
  if (is_over_limit) return over_limit_text(max_bytes);
  if (is_out_of_memory) return "out of memory";
  return "";
}

std::string over_limit_text(std::size_t max_bytes) {
  return "response body larger than the " + size_text(max_bytes) + " bound";
}

void collect_body(const CurlLibrary& curl, CURL* handle, CappedBody& body) {
  curl.easy_setopt(handle, CURLOPT_WRITEFUNCTION, append_capped);
  curl.easy_setopt(handle, CURLOPT_WRITEDATA, &body);
}

bool equals_ignoring_case(std::string_view a, std::string_view b) noexcept {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

std::string_view trim_blanks(std::string_view text) noexcept {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' ||
                           text.back() == '\n')) {
    text.remove_suffix(1);
  }
  return text;
}

bool is_head_end(std::string_view line) noexcept { return line == "\r\n" || line == "\n"; }

void ReplyHead::note(std::string_view line) noexcept {
  if (line.starts_with("HTTP/")) {
    // A new head (after an interim one): "HTTP/1.1 302 Found", "HTTP/2 200".
    const std::size_t space = line.find(' ');
    unsigned code = 0;
    for (std::size_t i = space == std::string_view::npos ? line.size() : space + 1;
         i < line.size() && line[i] >= '0' && line[i] <= '9' && code < 1000; ++i) {
      code = code * 10 + static_cast<unsigned>(line[i] - '0');
    }
    status = static_cast<std::uint16_t>(code);
    is_ended = false;
    is_close_framed = false;
    tls_session = nullptr;
    has_close_notify = false;
    is_http1_ = line.starts_with("HTTP/1.");
    announced_length.reset();
    is_chunked_ = false;
    return;
  }
  if (is_ended) return;  // trailers after a chunked body
  if (is_head_end(line)) {
    if (status >= 100 && status <= 199 && status != 101) return;  // interim: the answer follows
    is_ended = true;
    // No body: 1xx, 204 and 304 (RFC 9110); libcurl reads none after them.
    const bool has_body = status >= 200 && status != 204 && status != 304;
    is_close_framed = is_http1_ && has_body && !announced_length && !is_chunked_;
    if (curl != nullptr && handle != nullptr) {
      curl_tlssessioninfo* info = nullptr;
      if (curl->easy_getinfo(handle, CURLINFO_TLS_SSL_PTR, &info) == CURLE_OK && info != nullptr &&
          info->backend != CURLSSLBACKEND_NONE) {
        tls_session = info->internals;
      }
    }
    return;
  }
  const std::size_t colon = line.find(':');
  if (colon == std::string_view::npos) return;
  const std::string_view name = trim_blanks(line.substr(0, colon));
  const std::string_view value = trim_blanks(line.substr(colon + 1));
  if (equals_ignoring_case(name, "content-length")) {
    std::uint64_t length = 0;
    bool valid = !value.empty();
    for (const char c : value) {
      if (c < '0' || c > '9' || length > (UINT64_MAX - 9) / 10) {
        valid = false;
        break;
      }
      length = length * 10 + static_cast<std::uint64_t>(c - '0');
    }
    // A length too large to hold is over any bound.
    announced_length = valid ? length : UINT64_MAX;
  }
  // Chunked among the codings ("gzip, chunked"): libcurl then reads chunks, and checks that
  // the last one came.
  if (equals_ignoring_case(name, "transfer-encoding") && contains_ignoring_case(value, "chunked")) {
    is_chunked_ = true;
  }
}

void watch_head(const CurlLibrary& curl, CURL* handle, ReplyHead& head) {
  curl.easy_setopt(handle, CURLOPT_HEADERFUNCTION, note_head_line);
  curl.easy_setopt(handle, CURLOPT_HEADERDATA, &head);
}

CURLcode perform_transfer(const CurlLibrary& curl, CURL* handle, ReplyHead& head) {
  head.curl = &curl;
  head.handle = handle;
  // Each new TLS connection gets the info callback on its context; a kept connection has it
  // from when it was opened (every transfer comes through here).
  if (curl.tls_set_info_callback != nullptr) {
    curl.easy_setopt(handle, CURLOPT_SSL_CTX_FUNCTION, watch_alerts);
    curl.easy_setopt(handle, CURLOPT_SSL_CTX_DATA, &curl);
  }
  ReplyHead* const outer = t_reading;
  t_reading = &head;
  const CURLcode code = curl.easy_perform(handle);
  t_reading = outer;
  head.curl = nullptr;
  head.handle = nullptr;
  if (code != CURLE_OK) return code;
  if (!head.is_ended) return CURLE_PARTIAL_FILE;
  if (head.is_close_framed && head.tls_session != nullptr && !head.has_close_notify) {
    return CURLE_PARTIAL_FILE;
  }
  return CURLE_OK;
}

CurlHandlePool::~CurlHandlePool() {
  for (CURL* handle : idle_) curl_.easy_cleanup(handle);
}

CURL* CurlHandlePool::take() {
  {
    std::lock_guard lock(mutex_);
    if (!idle_.empty()) {
      CURL* handle = idle_.back();
      idle_.pop_back();
      return handle;
    }
  }
  return curl_.easy_init();
}

void CurlHandlePool::give_back(CURL* handle) {
  curl_.easy_reset(handle);
  std::lock_guard lock(mutex_);
  idle_.push_back(handle);
}

}  // namespace qel
