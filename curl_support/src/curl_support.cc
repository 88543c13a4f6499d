#include "curl_support/src/curl_support.h"

#include <algorithm>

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

void ReplyHead::note(std::string_view line) noexcept {
  if (line.starts_with("HTTP/")) {
    is_ended = false;
  } else if (line == "\r\n" || line == "\n") {
    is_ended = true;
  }
}

void watch_head(const CurlLibrary& curl, CURL* handle, ReplyHead& head) {
  curl.easy_setopt(handle, CURLOPT_HEADERFUNCTION, note_head_line);
  curl.easy_setopt(handle, CURLOPT_HEADERDATA, &head);
}

CURLcode perform_transfer(const CurlLibrary& curl, CURL* handle, const ReplyHead& head) {
  const CURLcode code = curl.easy_perform(handle);
  return code == CURLE_OK && !head.is_ended ? CURLE_PARTIAL_FILE : code;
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
