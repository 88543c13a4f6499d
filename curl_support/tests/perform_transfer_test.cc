#include <atomic>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "curl_support/src/curl_support.h"
#include "tests/support/connect_proxy.h"
#include "tests/support/http_test_server.h"
#include "tests/support/test_certificates.h"

namespace qel {
namespace {

// A handle aimed at `server`'s root that trusts the test authority alone, as a server and as a
// proxy.
CurlEasy handle_to(const CurlLibrary& curl, const test_support::HttpTestServer& server,
                   const test_support::TestCertificates& certificates) {
  CurlEasy handle(curl.easy_init());
  if (!handle) return handle;
  const std::string url = server.address() + "/";
  curl.easy_setopt(handle.get(), CURLOPT_URL, url.c_str());
  curl_blob roots{const_cast<char*>(certificates.ca_pem.data()), certificates.ca_pem.size(),
                  CURL_BLOB_COPY};
  curl.easy_setopt(handle.get(), CURLOPT_CAINFO_BLOB, &roots);
  curl.easy_setopt(handle.get(), CURLOPT_PROXY_CAINFO_BLOB, &roots);
  return handle;
}

using test_support::HttpReply;
using test_support::HttpTestServer;

// Every road that leaves the reply's lines to watch_head (Vault, the token fetch) gets the one
// judgement of a whole answer: a final head ended at its empty line and, over TLS, a body that
// libcurl read up to the connection's end ended by a close_notify of the server that sent it
// (through an https proxy, the proxy's own close_notify says nothing of the answer; on a kept
// connection the one that was watched since it opened). libcurl reads so a body of which it
// holds no length and that comes in no chunks, also after a head that only its own reading makes
// sense of: a blank before the colon of Content-Length or Transfer-Encoding (it takes neither), a
// length too large to hold, a status line that reads "HTTP/2 200" on an HTTP/1.1 connection.
// A body with a length or in chunks needs none (the test server ends those connections with a
// FIN alone), nor a 204; chunks as libcurl reads the coding's name, which any white space ends
// (a vertical tab or a form feed too): such chunks are whole on a connection that stays open,
// which nothing but the chunks can end.
TEST(PerformTransfer, AnAnswerIsWholeOnlyWhenItsEndCame) {
  auto curl = curl_library();
  ASSERT_TRUE(curl) << curl.error();
  const test_support::TestCertificates certificates = test_support::make_test_certificates();
  struct Case {
    std::string name;
    bool tls;
    HttpReply reply;
    bool is_whole;
    bool through_tls_proxy = false;
    bool on_kept_connection = false;  // after an answer with a length on the same connection
  };
  const std::string body = "0123456789";
  const auto chunked_after = [](std::string_view space, std::string_view rest) {
    return "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked" + std::string(space) + "\r\n\r\n" +
           std::string(rest);
  };
  const std::string chunks = "a\r\n" + body + "\r\n0\r\n\r\n";
  const Case cases[] = {
      {"by the end, with close_notify", true, {.body = body, .close_framed = true}, true},
      {"by the end, a FIN alone", true,
       {.body = body, .close_framed = true, .without_close_notify = true}, false},
      {"by the end, with close_notify, through an https proxy", true,
       {.body = body, .close_framed = true}, true, true},
      {"by the end, a FIN alone, through an https proxy", true,
       {.body = body, .close_framed = true, .without_close_notify = true}, false, true},
      {"by the end, with close_notify, on a kept connection", true,
       {.body = body, .close_framed = true}, true, false, true},
      {"by the end, a FIN alone, on a kept connection", true,
       {.body = body, .close_framed = true, .without_close_notify = true}, false, false, true},
      {"by the end, over plain HTTP", false,
       {.body = body, .close_framed = true, .without_close_notify = true}, true},
      {"by its length, a FIN alone", true, {.body = body}, true},
      {"in chunks, a FIN alone", true, {.body = body, .chunked = true}, true},
      {"chunked and a vertical tab, the connection kept open", true,
       {.raw = chunked_after("\v", chunks), .open_after_raw = true}, true},
      {"chunked and a vertical tab, a FIN alone", true,
       {.raw = chunked_after("\v", chunks), .without_close_notify = true}, true},
      {"chunked and a form feed, the connection kept open", true,
       {.raw = chunked_after("\f", chunks), .open_after_raw = true}, true},
      {"chunked and a form feed, a FIN alone", true,
       {.raw = chunked_after("\f", chunks), .without_close_notify = true}, true},
      {"chunked, a blank, a vertical tab and a form feed, a FIN alone", true,
       {.raw = chunked_after(" \v\f", chunks), .without_close_notify = true}, true},
      {"chunked and a form feed, half the chunks, with close_notify", true,
       {.raw = chunked_after("\f", "a\r\n01234")}, false},
      {"a 204, a FIN alone", true,
       {.status = 204, .close_framed = true, .without_close_notify = true}, true},
      {"a head whose last line holds a space", false,
       {.raw = "HTTP/1.1 200 OK\r\nX: y\r\n \r\n"}, false},
      {"an interim head alone", false, {.raw = "HTTP/1.1 100 Continue\r\n\r\n"},
       false},
      {"an interim head alone, over TLS", true,
       {.raw = "HTTP/1.1 103 Early Hints\r\n\r\n"}, false},
      {"a blank before the colon of Content-Length, half the body, a FIN alone", true,
       {.raw = "HTTP/1.1 200 OK\r\nContent-Length : 10\r\n\r\n01234",
        .without_close_notify = true},
       false},
      {"a blank before the colon of Transfer-Encoding, half the body, a FIN alone", true,
       {.raw = "HTTP/1.1 200 OK\r\nTransfer-Encoding : chunked\r\n\r\n01234",
        .without_close_notify = true},
       false},
      {"a length too large to hold, half the body, a FIN alone", true,
       {.raw = "HTTP/1.1 200 OK\r\nContent-Length: 99999999999999999999\r\n\r\n01234",
        .without_close_notify = true},
       false},
      {"a status line HTTP/2 on HTTP/1.1, half the body, a FIN alone", true,
       {.raw = "HTTP/2 200\r\n\r\n01234", .without_close_notify = true}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::optional<test_support::TlsIdentity> identity;
    if (c.tls) {
      identity = test_support::TlsIdentity{certificates.server_cert_pem, certificates.server_key_pem};
    }
    std::atomic<int> requests{0};
    HttpTestServer server(
        [&](const test_support::HttpRequest&) {
          return c.on_kept_connection && ++requests == 1 ? HttpReply{.body = "kept"} : c.reply;
        },
        {.tls = identity});
    ASSERT_TRUE(server.is_listening());
    test_support::ConnectProxy proxy(test_support::TlsIdentity{certificates.server_cert_pem,
                                                     certificates.server_key_pem});
    ASSERT_TRUE(proxy.is_listening());
    CurlEasy handle = handle_to(**curl, server, certificates);
    ASSERT_TRUE(handle);
    // Never a proxy from the environment.
    const std::string proxy_address = c.through_tls_proxy ? proxy.address() : "";
    (*curl)->easy_setopt(handle.get(), CURLOPT_PROXY, proxy_address.c_str());
    if (c.on_kept_connection) {
      CappedBody first{1024};
      collect_body(**curl, handle.get(), first);
      ReplyHead first_head;
      watch_head(**curl, handle.get(), first_head);
      ASSERT_EQ(perform_transfer(**curl, handle.get(), first_head), CURLE_OK);
      ASSERT_EQ(first.text, "kept");
    }
    CappedBody answer{1024};
    collect_body(**curl, handle.get(), answer);
    ReplyHead head;
    watch_head(**curl, handle.get(), head);
    const CURLcode code = perform_transfer(**curl, handle.get(), head);
    EXPECT_EQ(code == CURLE_OK, c.is_whole) << code;
    long connects = -1;
    (*curl)->easy_getinfo(handle.get(), CURLINFO_NUM_CONNECTS, &connects);
    EXPECT_EQ(connects, c.on_kept_connection ? 0 : 1);
    EXPECT_EQ(proxy.tunnels().size(), c.through_tls_proxy ? 1U : 0U);
    if (c.is_whole) {
      EXPECT_EQ(answer.text, c.reply.status == 204 ? "" : body);
    }
  }
}

// The other direction: a vertical tab or a form feed before the coding's name is part of the
// name ("\vchunked"), which libcurl does not know, so no chunks: libcurl fails a body it cannot
// decode (CURLE_BAD_CONTENT_ENCODING; curl 7.88's own tool exits with 61), and an answer without
// a body is one read up to the connection's end, whole only when its close_notify came.
TEST(PerformTransfer, ASpaceBeforeTheCodingsNameIsNoChunks) {
  auto curl = curl_library();
  ASSERT_TRUE(curl) << curl.error();
  const test_support::TestCertificates certificates = test_support::make_test_certificates();
  const std::string chunks = "a\r\n0123456789\r\n0\r\n\r\n";
  struct Case {
    std::string name;
    std::string space;
    std::string body;
    bool without_close_notify;
    CURLcode code;
  };
  const Case cases[] = {
      {"a vertical tab, chunks, with close_notify", "\v", chunks, false, CURLE_BAD_CONTENT_ENCODING},
      {"a vertical tab, no body, with close_notify", "\v", "", false, CURLE_OK},
      {"a vertical tab, no body, a FIN alone", "\v", "", true, CURLE_PARTIAL_FILE},
      {"a form feed, chunks, with close_notify", "\f", chunks, false, CURLE_BAD_CONTENT_ENCODING},
      {"a form feed, no body, with close_notify", "\f", "", false, CURLE_OK},
      {"a form feed, no body, a FIN alone", "\f", "", true, CURLE_PARTIAL_FILE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const HttpReply reply{
        .raw = "HTTP/1.1 200 OK\r\nTransfer-Encoding:" + c.space + "chunked\r\n\r\n" + c.body,
        .without_close_notify = c.without_close_notify};
    HttpTestServer server([&](const test_support::HttpRequest&) { return reply; },
                          {.tls = test_support::TlsIdentity{certificates.server_cert_pem,
                                                            certificates.server_key_pem}});
    ASSERT_TRUE(server.is_listening());
    CurlEasy handle = handle_to(**curl, server, certificates);
    ASSERT_TRUE(handle);
    (*curl)->easy_setopt(handle.get(), CURLOPT_PROXY, "");
    CappedBody answer{1024};
    collect_body(**curl, handle.get(), answer);
    ReplyHead head;
    watch_head(**curl, handle.get(), head);
    EXPECT_EQ(perform_transfer(**curl, handle.get(), head), c.code);
    if (c.code == CURLE_OK) {
      EXPECT_EQ(answer.text, "");
    }
  }
}

}  // namespace
}  // namespace qel
