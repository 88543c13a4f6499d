// The bearer token: on the wire of every call, and fetched once from the token endpoint with
// the client credentials of the token configuration file, failing silently.

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <optional>
#include <thread>

#include <gtest/gtest.h>

#include "protos/src/service_methods.h"
#include "sdk/src/grpc/idp_api_key.h"
#include "sdk/src/grpc/oauth_config.h"
#include "sdk/tests/ledger_fixture.h"
#include "tests/support/access_acl.h"
#include "tests/support/database_users.h"
#include "tests/support/fake_token_endpoint.h"
#include "tests/support/other_users.h"
#include "tests/support/scoped_env.h"
#include "tests/support/scratch_dir.h"

namespace qel {
namespace {

using test_support::FakeTokenEndpoint;
using test_support::ScopedEnv;
using test_support::ScratchDir;

// Writes an [oauth] table with the three keys the token task reads. The values are pasted in
// without escaping, so callers pass text with no quotes or backslashes.
std::string oauth_config(const std::string& base_url, const std::string& client_id = "cli",
                         const std::string& client_secret = "s3cret") {
  return "[oauth]\nclient_id = \"" + client_id + "\"\nclient_secret = \"" + client_secret +
         "\"\nbase_url = \"" + base_url + "\"\n";
}

// Waits until `done` holds, at most a minute: a bound that only a failing test reaches.
template <class Done>
bool eventually(Done done) {
  // 6000 steps of 10 ms make up the minute. The last check after the loop catches a condition that
  // became true during the final sleep.
  for (int step = 0; step < 6000; ++step) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return done();
}

// What the token task printed while it ran, on either stream.
std::string output_of_token_task(const std::filesystem::path& config,
                                 const OauthInterceptor& interceptor) {
  ::testing::internal::CaptureStdout();
  ::testing::internal::CaptureStderr();
  // Both streams are captured before the run, so anything the task prints comes back as text
  // instead of reaching the test log.
  run_token_task(config, interceptor);
  return ::testing::internal::GetCapturedStdout() + ::testing::internal::GetCapturedStderr();
}

// The credentials go out form-encoded: space becomes "+", "&" and "=" are percent-encoded, and "ö"
// becomes its two UTF-8 bytes, so neither value can split into extra form fields. The path is
// base_url followed by "/accesstoken".
TEST(TokenRequest, PostsTheClientCredentialsAsAForm) {
  FakeTokenEndpoint endpoint;
  ScratchDir dir;
  const auto config = dir.write("config.toml", oauth_config(endpoint.base_url(), "my id&x", "p=ss wörd"));
  // without_token_task gives an interceptor that starts no fetch of its own, so the explicit
  // run_token_task below is the only request the fake endpoint sees.
  const OauthInterceptor interceptor = OauthInterceptor::without_token_task();
  run_token_task(config, interceptor);

  const auto requests = endpoint.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "POST");
  EXPECT_EQ(requests[0].target, "/accesstoken");
  // With no key in the environment, the IdP API key header carries the built-in default.
  EXPECT_EQ(requests[0].header("X-Zolvex-IdP-API-Key"), "Zolvex-Cli-App");
  EXPECT_EQ(requests[0].header("Accept"), "application/json");
  EXPECT_EQ(requests[0].header("Content-Type"), "application/x-www-form-urlencoded");
  EXPECT_EQ(requests[0].body, "client_id=my+id%26x&client_secret=p%3Dss+w%C3%B6rd");
  // The reply's other members (type, lifetime) are ignored.
  EXPECT_EQ(interceptor.token(), "fetched-token");
}

// The oauth table is found both as a standard table and as an inline table, beside other tables
// and with extra keys. The request path is base_url with "/accesstoken" appended as plain text, so
// a trailing slash gives "//accesstoken" and a path is kept.
TEST(TokenRequest, ConfigurationVariantsThatStillSendTheRequest) {
  struct Case {
    const char* name;
    std::string (*config)(const std::string& base_url);
    const char* target;
  };
  const Case cases[] = {
      {"oauth only inside another table",
       [](const std::string& base) {
         return "[root]\noauth = { client_id = \"cli\", client_secret = \"s\", base_url = \"" +
                base + "\" }\n";
       },
       nullptr},
      {"other tables beside it",
       [](const std::string& base) {
         return "title = \"x\"\n[server]\nurl = \"u\"\n" + oauth_config(base) + "[more]\nkey = 1\n";
       },
       "/accesstoken"},
      {"standard table with an extra key",
       [](const std::string& base) { return oauth_config(base) + "audience = \"ledger\"\n"; },
       "/accesstoken"},
      {"inline table at the top",
       [](const std::string& base) {
         return "oauth = { client_id = \"cli\", client_secret = \"s\", base_url = \"" + base + "\" }\n";
       },
       "/accesstoken"},
      {"base URL ending in a slash",
       [](const std::string& base) { return oauth_config(base + "/"); }, "//accesstoken"},
      {"base URL with a path", [](const std::string& base) { return oauth_config(base + "/idp"); },
       "/idp/accesstoken"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeTokenEndpoint endpoint;
    ScratchDir dir;
    const OauthInterceptor interceptor = OauthInterceptor::without_token_task();
    run_token_task(dir.write("config.toml", c.config(endpoint.base_url())), interceptor);
    const auto requests = endpoint.requests();
    // A null target marks the one case where no request may go out.
    if (c.target == nullptr) {
      // `oauth` nested in another table is not the table `oauth`.
      EXPECT_TRUE(requests.empty());
      continue;
    }
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].target, c.target);
    EXPECT_EQ(interceptor.token(), "fetched-token");
  }
}

// The cases fail at different stages: a missing file, broken TOML, a missing or mistyped key, a
// base URL refused before sending, a bad status, or a body that is not one JSON object with one
// string access_token. The expected request count tells whether each one stops before or after the
// request. In every case nothing is printed and the token set beforehand stays.
TEST(TokenRequest, EveryFailureIsSilentAndKeepsTheHandedInToken) {
  struct Case {
    const char* name;
    std::string (*config)(const std::string& base_url);  // nullptr: no file at all
    int status;
    std::string body;
    std::size_t requests;
  };
  const auto standard = [](const std::string& base) { return oauth_config(base); };
  const std::string ok = "{\"access_token\":\"fetched\"}";
  const Case cases[] = {
      {"no configuration file", nullptr, 200, ok, 0},
      {"not TOML", [](const std::string&) { return std::string("[oauth\n"); }, 200, ok, 0},
      {"no table oauth", [](const std::string&) { return std::string("[auth]\nx = 1\n"); }, 200, ok, 0},
      {"base_url missing",
       [](const std::string&) { return std::string("[oauth]\nclient_id = \"a\"\nclient_secret = \"b\"\n"); },
       200, ok, 0},
      {"client_id a number",
       [](const std::string& base) {
         return "[oauth]\nclient_id = 7\nclient_secret = \"b\"\nbase_url = \"" + base + "\"\n";
       },
       200, ok, 0},
      {"base_url without a scheme",
       [](const std::string& base) { return oauth_config(base.substr(std::string("http://").size())); },
       200, ok, 0},
      {"plain http to another machine",
       [](const std::string&) { return oauth_config("http://idp.invalid"); }, 200, ok, 0},
      {"status 401", standard, 401, ok, 1},
      {"status 503", standard, 503, ok, 1},
      {"body not JSON", standard, 200, "access_token=x", 1},
      {"body not an object", standard, 200, "[\"fetched\"]", 1},
      {"access_token missing", standard, 200, "{\"token\":\"fetched\"}", 1},
      {"access_token a number", standard, 200, "{\"access_token\":7}", 1},
      {"access_token twice", standard, 200, "{\"access_token\":\"a\",\"access_token\":\"b\"}", 1},
      {"characters after the object", standard, 200, ok + " x", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeTokenEndpoint endpoint;
    endpoint.reply_with(c.status, c.body);
    ScratchDir dir;
    // Without a config function the path names a file that is never written, which covers the
    // missing-file case.
    const auto config = c.config ? dir.write("config.toml", c.config(endpoint.base_url()))
                                 : dir.path() / "config.toml";
    const OauthInterceptor interceptor = OauthInterceptor::without_token_task();
    // A token set beforehand shows that a failed fetch leaves it unchanged.
    interceptor.set_token("handed-in");
    EXPECT_EQ(output_of_token_task(config, interceptor), "");
    EXPECT_EQ(endpoint.requests().size(), c.requests);
    EXPECT_EQ(interceptor.token(), "handed-in");
  }
}

// White space after the JSON object is accepted and other members are ignored. An empty
// access_token still replaces the earlier token, so emptiness is not treated as a failure.
TEST(TokenRequest, ReplyWithTrailingWhiteSpaceAndAnEmptyToken) {
  FakeTokenEndpoint endpoint;
  endpoint.reply_with(200, "{\"access_token\":\"\", \"expires_in\": 10}\n\t ");
  ScratchDir dir;
  const OauthInterceptor interceptor = OauthInterceptor::without_token_task();
  interceptor.set_token("handed-in");
  run_token_task(dir.write("config.toml", oauth_config(endpoint.base_url())), interceptor);
  EXPECT_EQ(interceptor.token(), "");
}

// set_token_from_http takes the full URL and the credentials directly and reports its outcome,
// unlike run_token_task. A key set in the environment variable replaces the default header value.
TEST(TokenRequest, ApiKeyComesFromTheEnvironmentWhenSet) {
  {
    ScopedEnv key(k_idp_api_key_variable, "Other-App");
    FakeTokenEndpoint endpoint;
    const OauthInterceptor interceptor = OauthInterceptor::without_token_task();
    ASSERT_TRUE(interceptor.set_token_from_http(endpoint.base_url() + "/accesstoken", "a", "b"));
    ASSERT_EQ(endpoint.requests().size(), 1u);
    EXPECT_EQ(endpoint.requests()[0].header("X-Zolvex-IdP-API-Key"), "Other-App");
  }
  {
    // A line break would forge another header: nothing is sent.
    ScopedEnv key(k_idp_api_key_variable, "App\r\nX-Injected: 1");
    FakeTokenEndpoint endpoint;
    const OauthInterceptor interceptor = OauthInterceptor::without_token_task();
    EXPECT_FALSE(interceptor.set_token_from_http(endpoint.base_url() + "/accesstoken", "a", "b"));
    EXPECT_TRUE(endpoint.requests().empty());
  }
}

// The error names what is wrong with the field but quotes neither the secret passed in nor any
// part of the reply.
TEST(TokenRequest, ErrorsNeverQuoteTheSecretOrTheReply) {
  FakeTokenEndpoint endpoint;
  endpoint.reply_with(200, "{\"access_token\":{\"secret\":\"leaked\"}}");
  const OauthInterceptor interceptor = OauthInterceptor::without_token_task();
  auto outcome = interceptor.set_token_from_http(endpoint.base_url() + "/accesstoken", "a",
                                                 "the-secret");
  ASSERT_FALSE(outcome);
  EXPECT_EQ(outcome.error().kind(), QelError::Kind::Request);
  EXPECT_EQ(outcome.error().to_string(),
            "error decoding response body: `access_token` is not a string");
}

// The token configuration names where the client secret goes: it is read only when no one but
// its owner may write it, as the kernel judges a write (the users whose primary group is its
// group, and its ACL, count). Each user reads their own file, in a child of their own.
TEST(TokenRequest, AConfigFileOthersMayWriteIsNotRead) {
  // Changing a file's owner and running as another user both need root, so the test skips without
  // it.
  if (!test_support::can_act_as_other_users()) GTEST_SKIP() << "acting as other users needs root";
  const auto users = test_support::group_users();
  if (!users) GTEST_SKIP() << test_support::k_no_group_users;
  // `sharing` has a group that is another user's primary group too; `alone` has a group of its
  // own, as the cases below use them.
  const auto& [sharing, alone] = *users;
  struct Case {
    std::string name;
    uid_t owner;  // who reads it
    gid_t group;
    mode_t mode;
    std::string acl;   // setfacl's form, which sets the mode; "" for none
    std::optional<std::string> refused;  // the words after the path; nothing: it is read
  };
  // The ACL case gives the file to uid 0 with mode 0644 and grants uid 65534 write through a named
  // entry. The mask rw- lets that entry take effect, and the refusal message names that uid.
  const Case cases[] = {
      {"a group that is another user's primary group too", sharing.uid, sharing.gid, 0664, "",
       " may be written by its group (gid " + std::to_string(sharing.gid) +
           ", mode 0664): not read"},
      {"an ACL entry that lets another user write", 0, 0, 0644,
       "u::rw-,u:65534:rw-,g::r--,m::rw-,o::r--",
       " may be written by another user through its ACL (uid 65534): not read"},
      {"the user's own group", alone.uid, alone.gid, 0664, "", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name + ", uid " + std::to_string(c.owner) + " reads");
    ScratchDir dir;
    ::chmod(dir.path().c_str(), 0755);  // the owner reaches into it
    const auto config = dir.write("config.toml", oauth_config("https://idp.example"));
    // The owner and group are set before the mode, because chown may clear mode bits while chmod
    // does not change ownership.
    ASSERT_EQ(::chown(config.c_str(), c.owner, c.group), 0);
    ASSERT_EQ(::chmod(config.c_str(), c.mode), 0);
    if (!c.acl.empty()) {
      const int error = test_support::set_access_acl(config, c.acl);
      // ENOTSUP means the file system cannot hold ACLs, so the case cannot run here rather than
      // failing.
      if (error == ENOTSUP) GTEST_SKIP() << "the scratch directory's file system keeps no ACLs";
      ASSERT_EQ(error, 0) << std::strerror(error);
    }
    // load_config runs as the file's owner, so the check judges other writers against that user.
    // Either the loaded client id or the refusal text comes back as one string.
    const std::string seen = test_support::run_as(c.owner, [&] {
      auto loaded = load_config(config);
      return loaded ? "client id " + loaded->oauth.client_id : loaded.error().text;
    });
    // A refused file reports its own path followed by the reason; an accepted one yields the
    // client id "cli" that oauth_config wrote.
    EXPECT_EQ(seen, c.refused ? config.string() + *c.refused : "client id cli");
  }
}

// sent_by makes one chain-info query through the given client and returns the authorization
// metadata recorded on the latest such call. An empty list means the call carried no authorization
// header.
class BearerTokenOnTheWire : public LedgerFixture {
 protected:
  // The "authorization" entries of the last chain-info call of `caller`.
  std::vector<std::string> sent_by(const std::shared_ptr<GrpcClient>& caller) {
    EXPECT_TRUE(caller->get_block_height());
    const auto calls = calls_of(protos::k_query_get_chain_info);
    if (calls.empty()) return {};
    return authorization_of(calls.back());
  }
};

TEST_F(BearerTokenOnTheWire, HandedInTokenIsTrimmedAndSentOnEveryCall) {
  using Values = std::vector<std::string>;
  // Surrounding white space, including the newline a token file ends with, is trimmed. Without a
  // token, no authorization header is sent at all.
  EXPECT_EQ(sent_by(connect(signer, " tok.en-1\n")), Values{"Bearer tok.en-1"});
  EXPECT_EQ(sent_by(connect(signer)), Values{});
  // An empty file gives an empty token, sent as such.
  EXPECT_EQ(sent_by(connect(signer, "\n")), Values{"Bearer "});
}

// Tokens set on the interceptor after the client is built reach the client's calls, so the two
// share one token state. The last token set wins over the handed-in "first".
TEST_F(BearerTokenOnTheWire, ALaterTokenReplacesTheEarlierOne) {
  const OauthInterceptor interceptor = OauthInterceptor::without_token_task();
  auto with_token = GrpcClient::new_with_interceptor(endpoint(), signer, "first", interceptor);
  interceptor.set_token("second");
  interceptor.set_token("third");
  EXPECT_EQ(sent_by(with_token), std::vector<std::string>{"Bearer third"});
}

// gRPC would end the process on these: each call fails instead, and none goes out (a handed-in
// token loses only its surrounding white space).
TEST_F(BearerTokenOnTheWire, ATokenGrpcCannotSendRefusesEveryCall) {
  // The values are a tab, non-ASCII bytes, an inner newline and a control byte. A trailing newline
  // is trimmed first, so "to\tkB\n" still fails because of its tab.
  const char* tokens[] = {"to\tkB\n", "t\xC3\xB6k\xE2\x82\xAC\n", "one\ntwo", "bad\x01token"};
  for (const char* token : tokens) {
    SCOPED_TRACE(token);
    // Comparing counts of chain-info calls before and after shows that a refused call never
    // reached the ledger.
    const std::size_t before = calls_of(protos::k_query_get_chain_info).size();
    auto refused = connect(signer, token)->get_block_height();
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().get_message(), "failed to parse metadata value");
    EXPECT_EQ(calls_of(protos::k_query_get_chain_info).size(), before);
  }
  // A fetched token that cannot be sent refuses the calls after it the same way.
  const OauthInterceptor interceptor = OauthInterceptor::without_token_task();
  auto fetching = GrpcClient::new_with_interceptor(endpoint(), signer, "good", interceptor);
  // A token set after the client is built is checked on each call, so the next call is refused
  // with the same message.
  interceptor.set_token("to\tkB");
  auto refused = fetching->get_block_height();
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().get_message(), "failed to parse metadata value");
}

// new_with_config starts the token task in the background. hold() keeps the fake endpoint from
// replying, so calls made while the fetch is pending can be seen; after release() the fetched
// token takes over for calls that start later.
TEST_F(BearerTokenOnTheWire, FetchedTokenServesTheCallsThatStartAfterIt) {
  FakeTokenEndpoint token_endpoint("fetched-token");
  token_endpoint.hold();
  ScratchDir dir;
  const auto config = dir.write("config.toml", oauth_config(token_endpoint.base_url()));
  auto fetching = GrpcClient::new_with_interceptor(endpoint(), signer, "handed-in",
                                                   OauthInterceptor::new_with_config(config));
  // The request is out but unanswered: calls go on with the handed-in token.
  ASSERT_TRUE(eventually([&] { return !token_endpoint.requests().empty(); }));
  EXPECT_EQ(sent_by(fetching), std::vector<std::string>{"Bearer handed-in"});
  token_endpoint.release();
  ASSERT_TRUE(eventually([&] {
    return sent_by(fetching) == std::vector<std::string>{"Bearer fetched-token"};
  }));
  // Only one fetch happens over the client's lifetime, however many calls it makes.
  EXPECT_EQ(token_endpoint.requests().size(), 1u);
}

// A ledger that checks the token accepts "s3cret-token\r\n" once it is trimmed. A client without a
// token gets the server's own refusal message.
TEST(BearerTokenLedger, LedgerThatRequiresTheTokenAcceptsTheClient) {
  test_support::TestLedger ledger(test_support::TestLedgerOptions{.bearer_token = "s3cret-token"});
  const GrpcEndpoint endpoint{.uri = "http://" + ledger.address() + "/"};
  auto with_token = GrpcClient::new_with_interceptor(endpoint, std::nullopt, "s3cret-token\r\n",
                                                     OauthInterceptor::without_token_task());
  EXPECT_TRUE(with_token->get_block_height());
  auto without = GrpcClient::new_with_interceptor(endpoint, std::nullopt, std::nullopt,
                                                  OauthInterceptor::without_token_task());
  auto refused = without->get_block_height();
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().get_message(), "missing or wrong bearer token");
}

}  // namespace
}  // namespace qel
