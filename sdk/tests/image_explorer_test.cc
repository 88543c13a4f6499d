// The image store and block-explorer clients: URLs, bodies, statuses and the explorer's strict
// JSON, against the test ledger's HTTP face and against scripted replies.

#include <gtest/gtest.h>

#include "codecs/src/base64.h"
#include "sdk/src/http/block_explorer_client.h"
#include "sdk/tests/http_fixture.h"

namespace qel {
namespace {

using test_support::HttpReply;
using test_support::HttpRequest;
using test_support::HttpTestServer;

class ImageExplorerTest : public HttpLedgerFixture {
 protected:
  // Each call builds a fresh client over the ledger's HTTP address with a new transport, so no
  // connection or state carries over between calls; every request still lands in
  // `ledger.http_requests()`, which the tests read in order.
  ImageClient images() const { return ImageClient(ledger.http_address(), HttpTransport::new_()); }
};

TEST_F(ImageExplorerTest, ImagesGoUnderTheirNameAsRawBytes) {
  // The explicit length keeps every byte, including those past the embedded zero byte, which a
  // C-string constructor would drop.
  const std::string png("\x89PNG\r\n\x1a\n\0\x01", 10);
  ASSERT_TRUE(images().put_image("logo", png));
  auto fetched = images().get_image("logo");
  ASSERT_TRUE(fetched) << fetched.error().to_string();
  EXPECT_EQ(*fetched, png);

  // Zero bytes are an empty body, stored and fetched as such.
  ASSERT_TRUE(images().put_image("empty", ""));
  EXPECT_EQ(images().get_image("empty"), std::string());

  // The PUT of "logo" comes first and its GET second, so indexes 0 and 1 are those two; the size
  // check guards the indexing.
  const auto requests = ledger.http_requests();
  ASSERT_GE(requests.size(), 2u);
  EXPECT_EQ(requests[0].method, "PUT");
  EXPECT_EQ(requests[0].target, "/images/logo");
  EXPECT_EQ(requests[0].body, png);
  // Raw bytes go out with no Content-Type header at all.
  EXPECT_FALSE(requests[0].header("content-type"));
  EXPECT_EQ(requests[1].method, "GET");
  EXPECT_EQ(requests[1].target, "/images/logo");
}

TEST_F(ImageExplorerTest, NamesCannotPointTheRequestElsewhere) {
  // Path dots, query and fragment characters, a space, a slash and a percent sign must each
  // round-trip under the same name and never move the request out of `/images/`.
  for (const char* name : {"../ledger/api/v1/chain-info", "a?b=c#d", "...", "with space/and%"}) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(images().put_image(name, name));
    EXPECT_EQ(images().get_image(name), std::string(name));
  }
  for (const auto& request : ledger.http_requests()) {
    EXPECT_TRUE(request.target.starts_with("/images/")) << request.target;
  }
  // The face stored "..." under that literal name, once, rather than resolving it as a path step.
  EXPECT_EQ(ledger.images().count("..."), 1u);
}

// The names that are no segment of their own are refused before anything is sent.
TEST_F(ImageExplorerTest, NamesThatAreNoSegmentAreRefused) {
  // These three names fail in the client itself: both the put and the get return the same message.
  for (const std::string name : {"", ".", ".."}) {
    SCOPED_TRACE(name);
    const std::string text =
        "invalid image name \"" + name + "\": an image name is not empty, \".\" or \"..\"";
    auto stored = images().put_image(name, "png");
    ASSERT_FALSE(stored);
    EXPECT_EQ(stored.error().get_message(), text);
    auto fetched = images().get_image(name);
    ASSERT_FALSE(fetched);
    EXPECT_EQ(fetched.error().get_message(), text);
  }
  // Neither the puts nor the gets reached the face.
  EXPECT_TRUE(ledger.http_requests().empty());
}

TEST_F(ImageExplorerTest, MissingImageIsAClientError) {
  auto missing = images().get_image("nothing");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().get_message(), "HTTP status client error (404 Not Found) for url (" +
                                               ledger.http_address() + "images/nothing)");
}

// Seeding gives the root 100 units, and the transfer of 1 to alice is the transaction the explorer
// then finds under id "1".
TEST_F(ImageExplorerTest, ExplorerNamesTheSignerOfATransaction) {
  seed_root_and_alice(100);
  ASSERT_TRUE(http->transfer(one_step_transfer(root, alice, 1), ""));

  // The explorer is built from an image client and reads the same ledger address.
  BlockExplorerClient explorer(images());
  auto found = explorer.get_transaction_v2("1");
  ASSERT_TRUE(found) << found.error().to_string();
  ASSERT_EQ(found->data.size(), 1u);
  EXPECT_EQ(found->data[0].attributes.signer_public_key, encode_base64(signer.public_key()));
  // An unknown id is an empty `data` list, not an error.
  auto none = explorer.get_transaction_v2("2");
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->data.empty());
  EXPECT_EQ(ledger.http_requests().back().target,
            "/block-explorer/api/v2/transactions?filter[id]=2");
}

TEST(ImageClientTest, BodyCutShortIsABodyError) {
  // `cut_short` ends the body before the length the reply announces, which the client reports as a
  // body error.
  HttpTestServer server([](const HttpRequest&) {
    return HttpReply{.status = 200, .body = std::string(64, 'x'), .cut_short = true};
  });
  auto image = ImageClient(server.address() + "/", HttpTransport::new_()).get_image("logo");
  ASSERT_FALSE(image);
  EXPECT_EQ(image.error().get_message(),
            "request or response body error for url (" + server.address() + "/images/logo)");
}

TEST(ImageClientTest, ImagesHaveTheirOwnBound) {
  struct Case {
    const char* name;
    HttpReply reply;
    std::string want;  // the image's size, or the error's message
  };
  // `k_image_bytes` is 64 MiB, so the first case reads 64 × 1048576 = 67108864 bytes in full,
  // while one byte more fails. The endless chunked stream also stops at the bound instead of
  // reading the full 1 GiB.
  const Case cases[] = {
      {"64 MiB exactly", {.status = 200, .filler_bytes = k_image_bytes}, "67108864"},
      {"one byte more", {.status = 200, .filler_bytes = k_image_bytes + 1},
       "response body larger than the 64 MiB bound"},
      {"chunked without end", {.status = 200, .filler_bytes = 1ULL << 30, .chunked = true},
       "response body larger than the 64 MiB bound"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HttpTestServer server([&](const HttpRequest&) { return c.reply; });
    auto image = ImageClient(server.address() + "/", HttpTransport::new_()).get_image("logo");
    // Only error cases get the URL suffix appended before comparing; a success compares the size
    // as decimal text.
    const std::string got = image ? std::to_string(image->size()) : image.error().get_message();
    EXPECT_EQ(got, c.want.starts_with("response")
                       ? c.want + " for url (" + server.address() + "/images/logo)"
                       : c.want);
  }
}

// A stored image's answer is not read: a body without end does not hold the upload up.
TEST(ImageClientTest, UploadLeavesTheAnswerUnread) {
  // The 201 comes with an endless chunked body, yet the upload succeeds because the answer's body
  // is never read.
  HttpTestServer server([](const HttpRequest&) {
    return HttpReply{.status = 201, .filler_bytes = 1ULL << 30, .chunked = true};
  });
  auto stored = ImageClient(server.address() + "/", HttpTransport::new_()).put_image("logo", "png");
  EXPECT_TRUE(stored) << stored.error().to_string();
  // A 302 counts as a failed upload whose effect on the server is unknown, hence the trailing
  // clause in the message.
  HttpTestServer moved([](const HttpRequest&) { return HttpReply{.status = 302}; });
  auto refused = ImageClient(moved.address() + "/", HttpTransport::new_()).put_image("logo", "png");
  ASSERT_FALSE(refused);
  // A redirection is no verdict on the upload.
  EXPECT_EQ(refused.error().get_message(),
            "HTTP status redirection (302 Found) for url (" + moved.address() +
                "/images/logo); the server may have applied it");
}

TEST(BlockExplorerUrlTest, TheQueryReplacesThePathOfTheBase) {
  EXPECT_EQ(transaction_query_url("http://h:8080/", "42"),
            std::string("http://h:8080/block-explorer/api/v2/transactions?filter[id]=42"));
  EXPECT_EQ(transaction_query_url("https://h/some/path/?q=1", "7"),
            std::string("https://h/block-explorer/api/v2/transactions?filter[id]=7"));
  // Text that does not parse as a URL fails with the builder's error.
  auto broken = transaction_query_url("not a url", "1");
  ASSERT_FALSE(broken);
  EXPECT_EQ(broken.error().to_string(), "builder error");
}

// Unknown members are ignored and a one-element array stands for a record, but missing, duplicate
// or mistyped fields and trailing text all fail.
TEST(BlockExplorerJsonTest, StrictReading) {
  struct Case {
    const char* name;
    const char* body;
    const char* want;  // the signer keys joined by ",", or the failure's cause
  };
  const Case cases[] = {
      {"one transaction", R"({"data":[{"attributes":{"signer_public_key":"k1"}}]})", "k1"},
      {"no transactions", R"({"data":[]})", ""},
      {"extra members anywhere",
       R"({"meta":1,"data":[{"id":"9","type":"t","attributes":{"x":[],"signer_public_key":"k"}}]})",
       "k"},
      {"records as one-element arrays", R"([[[["k2"]]]])", "k2"},
      {"mixed forms", R"({"data":[[{"signer_public_key":"a"}],{"attributes":["b"]}]})", "a,b"},
      {"missing data", R"({})", "missing field `data`"},
      {"missing attributes", R"({"data":[{"id":"1"}]})", "missing field `attributes`"},
      {"key is a number", R"({"data":[{"attributes":{"signer_public_key":5}}]})",
       "invalid type: a number, expected a string"},
      {"key is null", R"({"data":[{"attributes":{"signer_public_key":null}}]})",
       "invalid type: null, expected a string"},
      {"data is an object", R"({"data":{}})", "invalid type: an object, expected a sequence"},
      {"data twice", R"({"data":[],"data":[]})", "duplicate field `data`"},
      {"empty array form", R"([])", "invalid length 0, expected struct TxnResponse with 1 element"},
      {"two-element array form", R"([[],[]])",
       "invalid length 2, expected struct TxnResponse with 1 element"},
      {"something after the value", R"({"data":[]} x)", "syntax error"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HttpTestServer server([&](const HttpRequest&) { return HttpReply{200, c.body}; });
    auto read = BlockExplorerClient(server.address() + "/", HttpTransport::new_())
                    .get_transaction_v2("1");
    if (read) {
      std::string keys;
      for (const auto& data : read->data) {
        keys += (keys.empty() ? "" : ",") + data.attributes.signer_public_key;
      }
      EXPECT_EQ(keys, c.want);
      continue;
    }
    // Each decoding failure is an `HttpError` whose text names the URL and whose single cause
    // holds the parser's detail, matched here by substring.
    const auto* error = read.error().get_if<HttpError>();
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->text, "error decoding response body for url (" + server.address() +
                               "/block-explorer/api/v2/transactions?filter[id]=1)");
    ASSERT_EQ(error->causes.size(), 1u);
    EXPECT_NE(error->causes[0].text.find(c.want), std::string::npos) << error->causes[0].text;
  }
}

// Every depth fails. At 128 the empty innermost array is the wrong length, while at 129 and beyond
// the parser's recursion limit trips first; the million-level case must fail cleanly rather than
// exhaust the stack.
TEST(BlockExplorerJsonTest, DeepNestingIsUndecodableNotACrash) {
  // 128 levels read; a million would exhaust the stack when the tree is freed.
  for (std::size_t depth : {std::size_t{128}, std::size_t{129}, std::size_t{1'000'000}}) {
    SCOPED_TRACE(depth);
    const std::string body = std::string(depth, '[') + std::string(depth, ']');
    HttpTestServer server([&](const HttpRequest&) { return HttpReply{200, body}; });
    auto read = BlockExplorerClient(server.address() + "/", HttpTransport::new_())
                    .get_transaction_v2("1");
    ASSERT_FALSE(read);
    const auto* error = read.error().get_if<HttpError>();
    ASSERT_NE(error, nullptr);
    ASSERT_EQ(error->causes.size(), 1u);
    // The recursion-limit cause is expected exactly when the depth exceeds 128.
    EXPECT_EQ(error->causes[0].text.find("recursion limit exceeded") != std::string::npos,
              depth > 128)
        << error->causes[0].text;
  }
}

TEST(BlockExplorerJsonTest, StatusesFailBeforeTheBodyIsRead) {
  // The 404 carries a well-formed body, but the status check fails the call before any JSON is
  // decoded.
  HttpTestServer server([](const HttpRequest&) { return HttpReply{404, R"({"data":[]})"}; });
  auto read = BlockExplorerClient(server.address() + "/", HttpTransport::new_())
                  .get_transaction_v2("42");
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error().get_message(),
            "HTTP status client error (404 Not Found) for url (" + server.address() +
                "/block-explorer/api/v2/transactions?filter[id]=42)");
}

}  // namespace
}  // namespace qel
