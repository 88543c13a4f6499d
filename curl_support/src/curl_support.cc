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

// Whether `line`, one line of a reply head as libcurl gives it, is the empty line that ends the
// head: "\r\n" or "\n". A line of blanks is no end: a line that starts with a space or a tab
// continues the one before it (obs-fold).
bool is_head_end(std::string_view line) noexcept { return line == "\r\n" || line == "\n"; }

// Whether libcurl reads the body in chunks after a head with `line`: a Transfer-Encoding line,
// its name right before the colon, that names chunked among its comma-separated codings.
// libcurl offers no word of its own on it; this is its tokenizer: blanks and commas before a
// name are skipped, the name runs to the next comma, and any white space at its end is not
// part of it (vertical tab and form feed too, not only blanks and the line's break). A blank
// before the colon, another byte before the name (a vertical tab) or a coding on a folded line
// is none.
bool names_chunked(std::string_view line) noexcept {
  constexpr std::string_view k_name = "Transfer-Encoding:";
  if (line.size() < k_name.size() || !equals_ignoring_case(line.substr(0, k_name.size()), k_name)) {
    return false;
  }
  const auto is_blank = [](char c) { return c == ' ' || c == '\t'; };
  const auto is_space = [&](char c) { return is_blank(c) || (c >= '\n' && c <= '\r'); };
  const std::string_view codings = line.substr(k_name.size());
  for (std::size_t at = 0; at < codings.size();) {
    while (at < codings.size() && (is_blank(codings[at]) || codings[at] == ',')) ++at;
    const std::size_t start = at;
    std::size_t length = 0;
    for (; at < codings.size() && codings[at] != ','; ++at) {
      if (!is_space(codings[at])) length = at - start + 1;
    }
    if (equals_ignoring_case(codings.substr(start, length), "chunked")) return true;
  }
  return false;
}

// Whether a head of `status` is interim: libcurl reads another head after it. A 101 is final.
bool is_interim(long status) noexcept { return status >= 100 && status <= 199 && status != 101; }

// The transfer that perform_transfer runs on this thread: libcurl performs it on the calling
// thread, and calls the header callback and OpenSSL's info callback from within.
struct Transfer {
  const CurlLibrary& curl;
  CURL* handle;
  const ReplyHead* head;
  // The TLS connection that carried the final head (libcurl's TLS session), null over plain
  // HTTP; and whether a close_notify arrived on it since.
  const void* tls_session = nullptr;
  bool has_close_notify = false;
};
thread_local Transfer* t_transfer = nullptr;

// OpenSSL's info callback: a close_notify alert read on the connection that carried the final
// head. An alert on any other connection (one that libcurl closes meanwhile, a proxy's TLS
// around the tunnel) says nothing of the answer.
void note_tls_info(const ssl_st* ssl, int where, int value) noexcept {
  if (where != SSL_CB_READ_ALERT || (value & 0xff) != SSL_AD_CLOSE_NOTIFY) return;
  Transfer* const transfer = t_transfer;
  if (transfer != nullptr && transfer->tls_session != nullptr && transfer->tls_session == ssl) {
    transfer->has_close_notify = true;
  }
}

// Whether the final head came on an HTTP/2 stream, whose end ends its body. libcurl says
// HTTP/2 also for a status line that reads "HTTP/2 200" on an HTTP/1.1 connection, and reads
// that body up to the connection's end: only a stream has the ":status" pseudo-header.
bool is_http2_stream(const CurlLibrary& curl, CURL* handle) noexcept {
  long version = CURL_HTTP_VERSION_NONE;
  curl.easy_getinfo(handle, CURLINFO_HTTP_VERSION, &version);
  return version >= CURL_HTTP_VERSION_2_0 && has_field(curl, handle, ":status", CURLH_PSEUDO);
}

// Whether libcurl read the final head's body up to the connection's end: it holds no length of
// it, the body came in no chunks (`is_chunked`), and on no HTTP/2 stream.
bool is_read_to_end(const CurlLibrary& curl, CURL* handle, bool is_chunked) noexcept {
  curl_off_t length = -1;
  curl.easy_getinfo(handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
  return length < 0 && !is_chunked && !is_http2_stream(curl, handle);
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

void ReplyHead::note(std::string_view line) noexcept {
  Transfer* const transfer = t_transfer;
  // Outside perform_transfer libcurl cannot be asked; after the final head come trailers.
  if (transfer == nullptr || transfer->head != this || is_ended_) return;
  if (!is_head_end(line)) {
    is_chunked_ = is_chunked_ || names_chunked(line);
    return;
  }
  long status = 0;
  transfer->curl.easy_getinfo(transfer->handle, CURLINFO_RESPONSE_CODE, &status);
  status_ = static_cast<std::uint16_t>(status);
  if (is_interim(status)) {
    is_chunked_ = false;  // the next head has fields of its own
    return;
  }
  is_ended_ = true;
  curl_tlssessioninfo* info = nullptr;
  if (transfer->curl.easy_getinfo(transfer->handle, CURLINFO_TLS_SSL_PTR, &info) == CURLE_OK &&
      info != nullptr && info->backend != CURLSSLBACKEND_NONE) {
    transfer->tls_session = info->internals;
  }
}

void watch_head(const CurlLibrary& curl, CURL* handle, ReplyHead& head) {
  curl.easy_setopt(handle, CURLOPT_HEADERFUNCTION, note_head_line);
  curl.easy_setopt(handle, CURLOPT_HEADERDATA, &head);
}

CURLcode perform_transfer(const CurlLibrary& curl, CURL* handle, ReplyHead& head) {
  head = ReplyHead();
  // A tunnelling proxy's "200 Connection established" would read as a final head that ended.
  curl.easy_setopt(handle, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  // Each new TLS connection gets the info callback on its context; a kept connection has it
  // from when it was opened (every transfer comes through here).
  if (curl.tls_set_info_callback != nullptr) {
    curl.easy_setopt(handle, CURLOPT_SSL_CTX_FUNCTION, watch_alerts);
    curl.easy_setopt(handle, CURLOPT_SSL_CTX_DATA, &curl);
  }
  Transfer transfer{curl, handle, &head};
  Transfer* const outer = t_transfer;
  t_transfer = &transfer;
  const CURLcode code = curl.easy_perform(handle);
  t_transfer = outer;
  if (code != CURLE_OK) return code;
  if (!head.is_ended_) return CURLE_PARTIAL_FILE;
  // Chunks count only after a status with a body: libcurl reads none after a 1xx's fields.
  if (transfer.tls_session != nullptr && !transfer.has_close_notify &&
      is_read_to_end(curl, handle, head.is_chunked_ && head.status_ >= 200)) {
    return CURLE_PARTIAL_FILE;
  }
  return CURLE_OK;
}

bool has_field(const CurlLibrary& curl, CURL* handle, const char* name,
               unsigned int origins) noexcept {
  curl_header* field = nullptr;
  return curl.easy_header != nullptr &&
         curl.easy_header(handle, name, 0, origins, -1, &field) == CURLHE_OK;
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
