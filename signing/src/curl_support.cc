#include "signing/src/curl_support.h"

namespace qel::signing {
namespace {

std::size_t append_capped(char* data, std::size_t size, std::size_t count, void* target) {
  auto* body = static_cast<CappedBody*>(target);
  const std::size_t bytes = size * count;
  // Taking less than was given aborts the transfer.
  if (body->text.size() + bytes > body->max_bytes) return 0;
  body->text.append(data, bytes);
  return bytes;
}

}  // namespace

bool start_curl() {
  static const bool k_started = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  return k_started;
}

void append_header(CurlHeaders& headers, const std::string& line) {
  // curl returns the same head (or the new node for an empty list), and leaves the list alone
  // when it cannot append: then it is freed here rather than leaked.
  curl_slist* longer = curl_slist_append(headers.get(), line.c_str());
  if (longer != nullptr) (void)headers.release();
  headers.reset(longer);
}

std::optional<std::string> read_url_part(CURLU* url, CURLUPart part) {
  char* text = nullptr;
  if (curl_url_get(url, part, &text, 0) != CURLUE_OK || text == nullptr) return std::nullopt;
  std::string out(text);
  curl_free(text);
  return out;
}

void collect_body(CURL* handle, CappedBody& body) {
  curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, append_capped);
  curl_easy_setopt(handle, CURLOPT_WRITEDATA, &body);
}

CurlHandlePool::~CurlHandlePool() {
  for (CURL* handle : idle_) curl_easy_cleanup(handle);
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
  return curl_easy_init();
}

void CurlHandlePool::give_back(CURL* handle) {
  curl_easy_reset(handle);
  std::lock_guard lock(mutex_);
  idle_.push_back(handle);
}

}  // namespace qel::signing
