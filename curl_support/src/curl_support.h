#pragma once

// Owned libcurl objects and the small steps every HTTP caller repeats. All of them call through
// the loaded library (curl_library.h); they are only made after it has loaded.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "curl_support/src/curl_library.h"

namespace qel {

// Frees an easy handle.
struct CurlEasyFree {
  void operator()(CURL* handle) const;
};
// Frees a curl header list.
struct CurlSlistFree {
  void operator()(curl_slist* list) const;
};
// Frees a parsed curl URL.
struct CurlUrlFree {
  void operator()(CURLU* url) const;
};

// An owned easy handle.
using CurlEasy = std::unique_ptr<CURL, CurlEasyFree>;
// An owned list of request header lines.
using CurlHeaders = std::unique_ptr<curl_slist, CurlSlistFree>;
// An owned parsed URL.
using CurlUrl = std::unique_ptr<CURLU, CurlUrlFree>;

// Adds `line` ("Name: value") to `headers`; when curl cannot, the list is emptied.
void append_header(const CurlLibrary& curl, CurlHeaders& headers, const std::string& line);

// `address` parsed as a URL; nothing when curl refuses it.
CurlUrl parse_url(const CurlLibrary& curl, const std::string& address);

// One part (scheme, host ...) of a parsed URL; nullopt when the URL has none.
std::optional<std::string> read_url_part(const CurlLibrary& curl, CURLU* url, CURLUPart part);

// A reply body read up to `max_bytes`. The transfer stops (its write callback takes nothing,
// CURLE_WRITE_ERROR) when a piece would pass the cap or memory runs out; the flags say which.
struct CappedBody {
  explicit CappedBody(std::size_t cap) : max_bytes(cap) {}

  // Appends `bytes`; false, with the reason set, when that passes the cap or cannot be held.
  // Never throws: it runs inside libcurl's callbacks.
  bool append(const char* bytes, std::size_t size) noexcept;
  // The reason the body stopped being read, as error lines say it; empty while it has not.
  std::string failure() const;

  std::size_t max_bytes;
  std::string text;
  bool is_over_limit = false;
  bool is_out_of_memory = false;
};

// The one text for a reply body that passes its cap: "response body larger than the 4 MiB
// bound".
std::string over_limit_text(std::size_t max_bytes);

// Makes the transfer on `handle` append its reply body to `body`, which must outlive it.
void collect_body(const CurlLibrary& curl, CURL* handle, CappedBody& body);

// Whether `a` and `b` are the same but for the case of ASCII letters: header names.
bool equals_ignoring_case(std::string_view a, std::string_view b) noexcept;

// What a transfer has read of its reply heads, as libcurl read them, to tell a whole answer from
// one cut short. libcurl ends a transfer without an error when the connection closes cleanly (a
// FIN, a TLS close_notify) inside a head, as if the lines it had were a whole head and no body
// followed; and over TLS it takes a connection ended without close_notify for a clean end, so a
// body that it reads up to the connection's end may have been cut anywhere.
class ReplyHead {
 public:
  // Takes one line as libcurl gives it to a header callback, while perform_transfer runs the
  // transfer: the empty line ("\r\n" or "\n"; a line of blanks continues the head) ends a
  // head, whose status is the one libcurl read (CURLINFO_RESPONSE_CODE); lines after the final
  // head are trailers. This is the one place that reads the lines of a head. Never throws: it
  // runs inside libcurl's callbacks.
  void note(std::string_view line) noexcept;

  // libcurl's status of the latest head that ended ("HTTP/1.1  503 x": 503); 0 before one did.
  std::uint16_t status() const noexcept { return status_; }
  // Whether the final head ended at its empty line. An interim head's end (100, 102, 103 ...)
  // is none: libcurl reads another head after it. A 101 is final: libcurl reads what follows it
  // as its body.
  bool is_ended() const noexcept { return is_ended_; }

 private:
  friend CURLcode perform_transfer(const CurlLibrary& curl, CURL* handle, ReplyHead& head);

  std::uint16_t status_ = 0;
  bool is_ended_ = false;
  // The head being read has a Transfer-Encoding line that names chunked, as libcurl reads it.
  bool is_chunked_ = false;
};

// Makes the transfer on `handle` note its reply heads in `head`, which must outlive it: for a
// caller with no header callback of its own (a caller with one calls ReplyHead::note from it).
void watch_head(const CurlLibrary& curl, CURL* handle, ReplyHead& head);

// Performs the transfer on `handle`, whose reply heads go to `head` (what it held before is
// dropped); a tunnelling proxy's answer to CONNECT is no head of the reply. A transfer that
// libcurl ends without an error gives CURLE_PARTIAL_FILE when no final head ended, or when over
// TLS libcurl read the body up to the connection's end and no close_notify ended it: a reply cut
// short is never an answer, on any road that uses libcurl. libcurl reads up to the connection's
// end a body of which it holds no length (none, one it cannot hold, one that a transfer coding
// overrides), that does not come in chunks, and that is no HTTP/2 stream (told by the stream's
// ":status" field in libcurl's header API: without that API, none is taken for one). Over plain
// HTTP the connection's end is the only end such a body has, and it is taken. The close_notify
// is seen through OpenSSL's info callback on the contexts of the connections the transfer opens;
// without OpenSSL 3 under libcurl no close_notify is ever seen, and such a body over TLS is
// always refused.
CURLcode perform_transfer(const CurlLibrary& curl, CURL* handle, ReplyHead& head);

// Whether the fields of the latest reply of `origins` (CURLH_HEADER: its final head,
// CURLH_TRAILER: its trailers) hold one named `name`, as libcurl's header API holds them.
// False without that API.
bool has_field(const CurlLibrary& curl, CURL* handle, const char* name,
               unsigned int origins) noexcept;

// Easy handles kept for reuse, each with its open connections, shared by concurrent callers:
// a call takes a handle and gives it back when done.
class CurlHandlePool {
 public:
  explicit CurlHandlePool(const CurlLibrary& curl) : curl_(curl) {}
  ~CurlHandlePool();
  CurlHandlePool(const CurlHandlePool&) = delete;
  CurlHandlePool& operator=(const CurlHandlePool&) = delete;

  // The library the handles come from.
  const CurlLibrary& curl() const { return curl_; }
  // An idle handle, or a new one; null when curl cannot make one.
  CURL* take();
  // Takes back a handle after its call. Its options point into that call (headers, buffers),
  // so they are reset; its open connections and caches stay for the next call.
  void give_back(CURL* handle);

 private:
  const CurlLibrary& curl_;
  std::mutex mutex_;  // guards idle_
  std::vector<CURL*> idle_;
};

}  // namespace qel
