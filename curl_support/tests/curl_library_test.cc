/*
 * Checks that curl_library returns the same started table on every call and that its URL and
 * header helpers work, then that open_curl_library reports a missing file or a library without
 * curl's functions as "cannot load" plus a reason.
 */
#include "curl_support/src/curl_library.h"

#include <string>

#include <gtest/gtest.h>

#include "curl_support/src/curl_support.h"

namespace qel {
namespace {

TEST(CurlLibrary, LoadsOnceAndParsesUrls) {
  auto curl = curl_library();
  ASSERT_TRUE(curl) << curl.error();
  EXPECT_EQ(*curl_library(), *curl);  // the same table, started once

  CurlUrl url = parse_url(**curl, "https://vault.example:8200/v1/transit?x=1");
  ASSERT_TRUE(url);
  EXPECT_EQ(read_url_part(**curl, url.get(), CURLUPART_SCHEME), "https");
  EXPECT_EQ(read_url_part(**curl, url.get(), CURLUPART_HOST), "vault.example");
  EXPECT_EQ(read_url_part(**curl, url.get(), CURLUPART_FRAGMENT), std::nullopt);
  // The unclosed bracket of an IPv6 host makes url_set refuse the address, so parse_url gives
  // null.
  EXPECT_FALSE(parse_url(**curl, "http://[::1"));

  CurlHeaders headers;
  append_header(**curl, headers, "A: 1");
  append_header(**curl, headers, "B: 2");
  ASSERT_TRUE(headers);
  EXPECT_STREQ(headers->data, "A: 1");
  EXPECT_STREQ(headers->next->data, "B: 2");
}

TEST(CurlLibrary, MissingLibraryOrFunctionIsAnError) {
  struct Case {
    const char* file;
  };
  // libc.so.6 opens but lacks curl_global_init, so the lookups stop at the first one and dlerror
  // supplies the reason.
  for (const Case& c : {Case{"libqel-no-such-library.so.4"}, Case{"libc.so.6"}}) {
    SCOPED_TRACE(c.file);
    auto opened = open_curl_library(c.file);
    ASSERT_FALSE(opened);
    const std::string prefix = std::string("cannot load ") + c.file + ": ";
    EXPECT_EQ(opened.error().substr(0, prefix.size()), prefix);
    EXPECT_GT(opened.error().size(), prefix.size());  // the loader's reason follows
  }
}

}  // namespace
}  // namespace qel
