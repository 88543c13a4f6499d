// `qel tarsil-auth`: sign-in through another firm's identity provider (device flow with form
// bodies and an API key), storing its ID token as the bearer token.

#include <gtest/gtest.h>

#include <fstream>

#include "tests/e2e/qel_run.h"
#include "tests/support/fake_identity_server.h"

namespace qel::test_support {
namespace {

using std::chrono::milliseconds;

// These are the two lines printed from the fake provider's default device answer, and every
// successful or polling run begins with them.
const std::string k_log_in_lines =
    "Log in at https://id.example/activate\nYour verification code is WXYZ-1234\n";

// The form fields of a request body, as a sorted list of "name=value".
std::vector<std::string> form_fields(const std::string& body) {
  // The body is split on '&'. Because the loop runs while start <= size, an empty body yields one
  // empty field and a trailing '&' yields a trailing empty one. Sorting makes the comparison
  // independent of field order, so "b=2&a=1" gives {"a=1", "b=2"}.
  std::vector<std::string> fields;
  std::size_t start = 0;
  while (start <= body.size()) {
    // When no '&' remains, find returns npos, and min clamps it to the body's end so that the last
    // field is taken whole.
    const std::size_t end = std::min(body.find('&', start), body.size());
    fields.push_back(body.substr(start, end - start));
    start = end + 1;
  }
  std::sort(fields.begin(), fields.end());
  return fields;
}

struct ProviderSignIn {
  // The server is declared before the sandbox and so is built first. Both exist when the body
  // writes the server's CA certificate, which args() passes back as --ca-cert.
  explicit ProviderSignIn(IdentitySettings settings = {})
      : server(IdentityFlavour::Provider, std::move(settings)) {
    sandbox.write("ca.pem", server.ca_pem());
  }
  std::string base() const { return server.address() + FakeIdentityServer::provider_base_path(); }
  // These are the common arguments for a sign-in against this server, with `extra` appended after
  // them.
  std::vector<std::string> args(std::vector<std::string> extra = {}) const {
    std::vector<std::string> all{"--ca-cert",       "ca.pem", "tarsil-auth",   "--auth-url",
                                 base(),            "--client-secret", "client-secret"};
    all.insert(all.end(), extra.begin(), extra.end());
    return all;
  }
  std::filesystem::path token_file() const {
    return sandbox.home() / ".config" / "qel" / "access.token";
  }
  // Replaces the device code endpoint's answer with one status and body, in place of the fake
  // server's default answer.
  void script_device_answer(const std::string& body, int status = 200) {
    server.script(FakeIdentityServer::provider_base_path() + "/device/code", {{status, body}});
  }

  FakeIdentityServer server;
  QelSandbox sandbox;
};

TEST(TarsilAuthE2e, DeviceFlowStoresTheIdToken) {
  IdentitySettings settings;
  settings.interval = 1;
  // With one pending poll the flow sends three requests: the device code request, one poll
  // answered as pending and one poll that returns the tokens.
  settings.pending_polls = 1;
  ProviderSignIn sign_in(settings);
  const ChildResult result = sign_in.sandbox.run(sign_in.args());
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, k_log_in_lines + "Authenticated successfully\n");
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(read_file(sign_in.token_file()), "id-token-1");
  // The token file must be readable only by its owner, and the directory created for it must be
  // 0700.
  EXPECT_EQ(permission_bits(sign_in.token_file()), 0600);
  EXPECT_EQ(permission_bits(sign_in.token_file().parent_path()), 0700);
  // Only the ID token is stored, under access.token, and no separate id.token file is written.
  EXPECT_FALSE(std::filesystem::exists(sign_in.token_file().parent_path() / "id.token"));

  const auto requests = sign_in.server.requests();
  ASSERT_EQ(requests.size(), 3U);
  const HttpRequest& device = requests[0].request;
  EXPECT_EQ(device.target, FakeIdentityServer::provider_base_path() + "/device/code");
  EXPECT_EQ(device.header("x-zolvex-idp-api-key"), "Zolvex-Cli-App");
  EXPECT_EQ(device.header("content-type"), "application/x-www-form-urlencoded");
  EXPECT_EQ(form_fields(device.body),
            (std::vector<std::string>{"client_id=duz_ado", "response_type=code", "scope=openid"}));
  const HttpRequest& poll = requests[1].request;
  EXPECT_EQ(poll.target, FakeIdentityServer::provider_base_path() + "/accesstoken");
  EXPECT_EQ(poll.header("accept"), "application/json");
  EXPECT_EQ(form_fields(poll.body),
            (std::vector<std::string>{
                "client_id=duz_ado", "client_secret=client-secret", "code=device-code-1",
                "grant_type=http%3A%2F%2Foauth.net%2Fgrant_type%2Fdevice%2F1.0", "scope=openid"}));
  // The second poll must wait out the one-second interval. The 950 ms bound leaves a margin for
  // timer granularity.
  EXPECT_GE(requests[2].at - requests[1].at, milliseconds(950));

  // The first poll follows the device code at once: with an hour's interval the sign-in still
  // ends, well within the run's time limit.
  IdentitySettings hourly;
  hourly.interval = 3600;
  ProviderSignIn at_once(hourly);
  const ChildResult quick = at_once.sandbox.run(at_once.args());
  EXPECT_EQ(quick.status, 0);
  EXPECT_EQ(at_once.server.requests().size(), 2U);
}

TEST(TarsilAuthE2e, StdoutShowsTheTokenAndTheApiKeyComesFromTheSetting) {
  IdentitySettings settings;
  settings.api_key = "Other-Api-Key1";
  ProviderSignIn sign_in(settings);
  // This run leaves QEL_IDP_API_KEY unset, so the CLI sends a key other than the one this server
  // expects. The device request then fails with 401 before anything reaches standard output.
  const ChildResult refused = sign_in.sandbox.run(sign_in.args({"--so"}));
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.err_lines(),
            (std::vector<std::string>{"error: device code request failed with status 401 "
                                      "Unauthorized.",
                                      "Response body:", "{", "  \"error\": \"invalid_api_key\"",
                                      "}"}));

  // Once the variable matches the server's key, the same sign-in succeeds. The run therefore shows
  // that the header value comes from this setting.
  sign_in.sandbox.set_env("QEL_IDP_API_KEY", "Other-Api-Key1");
  const ChildResult result = sign_in.sandbox.run(sign_in.args({"--stdout"}));
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out,
            k_log_in_lines + "Authenticated successfully, access token: id-token-1\n");
  // Printing the token with --stdout does not stop it from being stored.
  EXPECT_EQ(read_file(sign_in.token_file()), "id-token-1");
}

TEST(TarsilAuthE2e, DeviceAnswersThatAreRefused) {
  ProviderSignIn sign_in;
  struct Case {
    std::string name;
    int status;
    std::string body;
    std::string out;
    std::vector<std::string> err;
  };
  // These are the fields a case leaves unchanged, written as members without braces so each case
  // can splice them between its own fields.
  const std::string complete = R"("user_code":"U","device_code":"D","expires_in":0)";
  const Case cases[] = {
      {"numeric interval", 200,
       R"({"verification_url":"x",)" + complete + R"(,"interval":5})", "",
       {"error: response did not contain interval"}},
      {"interval not a number", 200,
       R"({"verification_url":"x",)" + complete + R"(,"interval":"soon"})", "",
       {"error: interval could not be parsed"}},
      {"expiry as text", 200,
       R"({"verification_url":"x","user_code":"U","device_code":"D","interval":"1",)"
       R"("expires_in":"60"})",
       "", {"error: response did not contain expires_in"}},
      {"no user code", 200, R"({"verification_url":"x"})", "",
       {"error: response did not contain user code"}},
      {"no address", 200, "{}", "", {"error: response did not contain verification URL"}},
      {"address that decodes to no UTF-8", 200,
       R"({"verification_url":"a%FFb",)" + complete + R"(,"interval":"0"})", "",
       {"error: invalid utf-8 sequence of 1 bytes from index 1"}},
      {"empty body", 500, "", "",
       {"error: device code request failed with status 500 Internal Server Error.",
        "Response body:", "<empty response body>"}},
      {"JSON body, members sorted", 403, R"({"z":1,"a":[true]})", "",
       {"error: device code request failed with status 403 Forbidden.", "Response body:", "{",
        "  \"a\": [", "    true", "  ],", "  \"z\": 1", "}"}},
      {"text body", 502, "bad \xff gateway", "",
       {"error: device code request failed with status 502 Bad Gateway.", "Response body:",
        "bad \xEF\xBF\xBD gateway"}},
      {"text body with control characters", 502, "bad\x1b]0;pwned\x07\nerror: fake", "",
       {"error: device code request failed with status 502 Bad Gateway.", "Response body:",
        "bad\\u{1b}]0;pwned\\u{7}\\nerror: fake"}},
      {"JSON body with DEL and C1 escapes", 400, R"({"error":"\u009b2J\u007f"})", "",
       {"error: device code request failed with status 400 Bad Request.", "Response body:", "{",
        "  \"error\": \"\\u{9b}2J\\u{7f}\"", "}"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case scripts a new device answer on the same server and sandbox before running.
    sign_in.script_device_answer(c.body, c.status);
    const ChildResult result = sign_in.sandbox.run(sign_in.args());
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, c.out);
    EXPECT_EQ(result.err_lines(), c.err);
  }
  // None of the refused device answers may leave a token file behind.
  EXPECT_FALSE(std::filesystem::exists(sign_in.token_file()));
}

TEST(TarsilAuthE2e, DecodedAddressAndExpiredPolling) {
  IdentitySettings settings;
  settings.pending_polls = 100;
  ProviderSignIn sign_in(settings);
  // The verification URL is percent-decoded before it is printed: %3A and %2F become ':' and '/'.
  // Both the '+' and the invalid "%zz" are left as written.
  sign_in.script_device_answer(
      R"({"verification_url":"https%3A%2F%2Fid.example%2Fa+b%zz","user_code":"U",)"
      R"("device_code":"device-code-1","interval":"0","expires_in":0})");
  const ChildResult result = sign_in.sandbox.run(sign_in.args());
  // With expires_in 0 and the server still pending, polling ends in the provider's 400
  // invalid_grant answer. Standard output holds only the two log-in lines.
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, "Log in at https://id.example/a+b%zz\nYour verification code is U\n");
  EXPECT_EQ(result.err_lines(),
            (std::vector<std::string>{
                "error: access token request failed with status 400 Bad Request.",
                "Response body:", "{", "  \"error\": \"invalid_grant\"", "}"}));
}

// A real address or code holds no control character: forged ones reach the terminal escaped.
TEST(TarsilAuthE2e, AddressAndCodeAreShownEscaped) {
  IdentitySettings settings;
  settings.pending_polls = 100;
  ProviderSignIn sign_in(settings);
  sign_in.script_device_answer(
      R"({"verification_url":"https://id.example/%1B[2J%0Aerror: forged","user_code":)"
      R"("\u001b[31mU\nV","device_code":"device-code-1","interval":"0","expires_in":0})");
  const ChildResult result = sign_in.sandbox.run(sign_in.args());
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out,
            "Log in at https://id.example/\\u{1b}[2J\\nerror: forged\n"
            "Your verification code is \\u{1b}[31mU\\nV\n");
}

TEST(TarsilAuthE2e, BaseAddressIsUsedAsWritten) {
  ProviderSignIn sign_in;
  const ChildResult result = sign_in.sandbox.run(
      {"--ca-cert", "ca.pem", "tarsil-auth", "--au", sign_in.base() + "/", "--cs", "s"});
  EXPECT_EQ(result.status, 1);
  ASSERT_EQ(sign_in.server.requests().size(), 1U);
  EXPECT_EQ(sign_in.server.requests()[0].request.target,
            FakeIdentityServer::provider_base_path() + "//device/code");
}

TEST(TarsilAuthE2e, TokenAnswerWithoutIdTokenPrintsNoSuccessLine) {
  ProviderSignIn sign_in;
  // The token endpoint answers 200 without an id_token, so no success line is printed. Standard
  // output ends after the log-in lines.
  sign_in.server.script(FakeIdentityServer::provider_base_path() + "/accesstoken",
                        {{200, R"({"access_token":"a"})"}});
  const ChildResult result = sign_in.sandbox.run(sign_in.args());
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, k_log_in_lines);
  EXPECT_EQ(result.err_lines(),
            std::vector<std::string>{"error: response did not contain id_token"});
}

TEST(TarsilAuthE2e, ADirectoryThatCannotBeMadeFollowsTheSuccessLine) {
  ProviderSignIn sign_in;
  std::filesystem::create_directories(sign_in.sandbox.home() / ".config");
  // A regular file where the qel config directory should be blocks that directory from being
  // created. The success line is already printed when storing the token fails, and the run exits
  // 1.
  std::ofstream(sign_in.sandbox.home() / ".config" / "qel") << "a file";
  const ChildResult result = sign_in.sandbox.run(sign_in.args());
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, k_log_in_lines + "Authenticated successfully\n");
  EXPECT_EQ(result.err_lines(),
            std::vector<std::string>{"error: failed to create qel config directory"});
}

// The debug log shows every answer, but never a token.
TEST(TarsilAuthE2e, DebugLogKeepsTokensOut) {
  ProviderSignIn sign_in;
  const ChildResult result = sign_in.sandbox.run(
      {"--verbose", "debug", "--ca-cert", "ca.pem", "tarsil-auth", "--auth-url", sign_in.base(),
       "--client-secret", "client-secret"});
  EXPECT_EQ(result.status, 0);
  // The access token response appears in the debug log with its id_token shown as "***".
  EXPECT_NE(result.err.find("access token response [200 OK]:"), std::string::npos);
  EXPECT_NE(result.err.find("\"id_token\": \"***\""), std::string::npos);
  // Neither the fake server's ID token nor its access token may appear anywhere on standard error.
  EXPECT_EQ(result.err.find("id-token-1"), std::string::npos);
  EXPECT_EQ(result.err.find("access-token-1"), std::string::npos);
}

}  // namespace
}  // namespace qel::test_support
