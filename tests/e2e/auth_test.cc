// `qel auth`: sign-in at the ledger's identity server (password grant and device code), and the
// token files it leaves in the per-user directory.

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>

#include "tests/e2e/qel_run.h"
#include "tests/support/fake_identity_server.h"
#include "tests/support/http_test_server.h"

namespace qel::test_support {
namespace {

using std::chrono::milliseconds;

// The first stdout line of every device-code sign-in in these tests, with the verification address
// the fake server hands out, quoted as the client prints it.
const std::string k_log_in_line =
    "Log in at \"https://id.example/activate?user_code=ABCD-EFGH\"\n";
// The exact JSON body of each token poll in the device flow; it is compared byte for byte, so
// member order and spacing must match what the client sends.
const std::string k_poll_body =
    R"({"client_id":"directory","device_code":"device-code-1",)"
    R"("grant_type":"urn:ietf:params:oauth:grant-type:device_code"})";

// A sandbox that trusts the server's authority, and the global options that reach it.
struct SignIn {
  // Starts the identity server in its ledger flavour with the given settings, then writes its CA
  // certificate into the sandbox, so the relative path ca.pem in args() resolves inside each run.
  explicit SignIn(IdentitySettings settings = {})
      : server(IdentityFlavour::Ledger, std::move(settings)) {
    sandbox.write("ca.pem", server.ca_pem());
  }
  std::vector<std::string> args(std::vector<std::string> command) const {
    // Global options come before the `auth` subcommand and the test's own arguments follow it; for
    // example args({"-u", "alice"}) gives -s AUTHORITY --ca-cert ca.pem auth -u alice.
    std::vector<std::string> all{"-s", server.authority(), "--ca-cert", "ca.pem", "auth"};
    all.insert(all.end(), command.begin(), command.end());
    return all;
  }
  // Where the client writes access.token and id.token: .config/qel under the sandbox's home
  // directory, which the tests read and check for permissions.
  std::filesystem::path token_dir() const { return sandbox.home() / ".config" / "qel"; }
  std::vector<std::string> targets() const {
    std::vector<std::string> out;
    // Collects the target of every recorded request in the order requests() returns them, so a
    // test can tell which endpoints its runs reached and how often.
    for (const auto& r : server.requests()) out.push_back(r.request.target);
    return out;
  }

  FakeIdentityServer server;
  QelSandbox sandbox;
};

// A single request to /oauth/token carries the credentials as JSON, and the tokens land in files
// only their owner can read, inside a directory only the owner can enter.
TEST(AuthE2e, PasswordGrantStoresBothTokensPrivately) {
  SignIn sign_in;
  const ChildResult result =
      sign_in.sandbox.run(sign_in.args({"-u", "alice", "--password", "secret"}));
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, "Authenticated successfully!\n");
  EXPECT_EQ(result.err, "");

  const auto requests = sign_in.server.requests();
  ASSERT_EQ(requests.size(), 1U);
  EXPECT_EQ(requests[0].request.target, "/oauth/token");
  EXPECT_EQ(requests[0].request.header("content-type"), "application/json");
  EXPECT_EQ(requests[0].request.body,
            R"({"audience":"https://api.qel.io","client_id":"directory","grant_type":"password",)"
            R"("password":"secret","scope":"openid","username":"alice"})");

  EXPECT_EQ(read_file(sign_in.token_dir() / "access.token"), "access-token-1");
  EXPECT_EQ(read_file(sign_in.token_dir() / "id.token"), "id-token-1");
  EXPECT_EQ(permission_bits(sign_in.token_dir()), 0700);
  EXPECT_EQ(permission_bits(sign_in.token_dir() / "access.token"), 0600);
  EXPECT_EQ(permission_bits(sign_in.token_dir() / "id.token"), 0600);
  // Nothing is left beside the files.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(sign_in.token_dir()),
                          std::filesystem::directory_iterator()),
            2);
}

// The existing access.token is longer than the new five-character token and world-readable; after
// the run it holds exactly "short", so no tail of the old token survives, and its mode is back to
// 0600.
TEST(AuthE2e, StdoutPrintsTheAccessTokenAndAShorterTokenReplacesALongerOne) {
  IdentitySettings settings;
  settings.access_token = "short";
  SignIn sign_in(settings);
  std::filesystem::create_directories(sign_in.token_dir());
  std::ofstream(sign_in.token_dir() / "access.token") << "a much longer token from before";
  std::filesystem::permissions(sign_in.token_dir() / "access.token",
                               std::filesystem::perms(0644));

  const ChildResult result =
      sign_in.sandbox.run(sign_in.args({"--user", "alice", "--pw", "secret", "--so"}));
  EXPECT_EQ(result.status, 0);
  // With this option stdout gets the access token in place of the success line.
  EXPECT_EQ(result.out, "short\n");
  EXPECT_EQ(read_file(sign_in.token_dir() / "access.token"), "short");
  EXPECT_EQ(permission_bits(sign_in.token_dir() / "access.token"), 0600);
  EXPECT_EQ(read_file(sign_in.token_dir() / "id.token"), "id-token-1");
}

TEST(AuthE2e, RefusalsLeaveNoFiles) {
  SignIn sign_in;
  // The two device-code cases below take these answers in order: the first gets a 500 with a JSON
  // body and reports the status, the second a 500 with HTML, where the JSON parse error is
  // reported instead.
  sign_in.server.script("/oauth/device/code",
                        {{500, R"({"error":"down"})"}, {500, "<html>down</html>"}});
  const QelCase cases[] = {
      {"wrong password",
       sign_in.args({"-u", "alice", "--password", "wrong"}),
       1,
       "",
       {"error: authentication failed with status: 403 Forbidden"}},
      {"user name without password",
       sign_in.args({"-u", "alice"}),
       1,
       "",
       {"error: a password is required with --username"}},
      {"device code refused",
       sign_in.args({}),
       1,
       "",
       {"error: authentication failed with status: 500 Internal Server Error"}},
      {"a body that is no JSON goes before the status",
       sign_in.args({}),
       1,
       "",
       {"error: expected value at line 1 column 1"}},
      {"no server address", {"--ca-cert", "ca.pem", "auth"}, 1, "", {"error: server addr missing"}},
  };
  expect_runs(sign_in.sandbox, cases);
  // Only the wrong password and the two device-code runs reached the server; the missing password
  // and the missing address are refused before any request is made.
  EXPECT_EQ(sign_in.targets(), (std::vector<std::string>{"/oauth/token", "/oauth/device/code",
                                                         "/oauth/device/code"}));
  // No refusal creates even the token directory.
  EXPECT_FALSE(std::filesystem::exists(sign_in.token_dir()));
}

// The server listens in plain HTTP, so a password sent there would arrive and be counted (the
// identity server, which speaks TLS alone, would never see it as a request).
TEST(AuthE2e, PlainHttpIsRefusedBeforeAnythingIsSent) {
  SignIn sign_in;
  std::atomic<int> arrived{0};
  // Counts every request that reaches the plain HTTP listener; it answers 404 should one arrive.
  HttpTestServer plain([&](const HttpRequest&) {
    ++arrived;
    return HttpReply{.status = 404};
  });
  ASSERT_TRUE(plain.is_listening());
  const std::string authority = "127.0.0.1:" + std::to_string(plain.port());
  // --no-tls makes the client address the server over http, and the error names the http URL it
  // would have used.
  const ChildResult result = sign_in.sandbox.run(
      {"-s", authority, "--no-tls", "auth", "-u", "alice", "--pw", "secret"});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err_lines(),
            std::vector<std::string>{"error: error sending request for url (http://" + authority +
                                     "/oauth/token)"});
  // Zero arrivals shows the refusal came before any request, not from the 404 answer.
  EXPECT_EQ(arrived, 0);
}

// With interval 1 and two pending answers the server sees four requests: the device code, two
// polls answered pending, and a third poll that gets the tokens.
TEST(AuthE2e, DeviceCodeIsPolledEveryIntervalUntilTheTokensCome) {
  IdentitySettings settings;
  settings.interval = 1;
  settings.pending_polls = 2;
  SignIn sign_in(settings);
  const ChildResult result = sign_in.sandbox.run(sign_in.args({}));
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, k_log_in_line + "Authenticated successfully!\n");
  EXPECT_EQ(result.err, "");

  const auto requests = sign_in.server.requests();
  ASSERT_EQ(requests.size(), 4U);
  EXPECT_EQ(requests[0].request.target, "/oauth/device/code");
  EXPECT_EQ(requests[0].request.body,
            R"({"audience":"https://api.qel.io","client_id":"directory","scope":"openid"})");
  for (std::size_t i = 1; i < requests.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(requests[i].request.target, "/oauth/token");
    EXPECT_EQ(requests[i].request.body, k_poll_body);
  }
  // A poll after a pending answer waits the interval.
  EXPECT_GE(requests[2].at - requests[1].at, milliseconds(950));
  // 950 ms rather than the full second leaves room for clock and timer slack between the recorded
  // arrival times.
  EXPECT_GE(requests[3].at - requests[2].at, milliseconds(950));
  EXPECT_EQ(read_file(sign_in.token_dir() / "access.token"), "access-token-1");

  // The first poll follows the device code at once: with an hour's interval the sign-in still
  // ends, well within the run's time limit.
  IdentitySettings hourly;
  // No pending polls are set here, so the server hands out the tokens on the first poll, and the
  // run only ends in time if that poll is not held back by the interval.
  hourly.interval = 3600;
  SignIn at_once(hourly);
  const ChildResult quick = at_once.sandbox.run(at_once.args({}));
  EXPECT_EQ(quick.status, 0);
  EXPECT_EQ(quick.out, k_log_in_line + "Authenticated successfully!\n");
  EXPECT_EQ(at_once.targets(), (std::vector<std::string>{"/oauth/device/code", "/oauth/token"}));
}

TEST(AuthE2e, PollingEndsWhenTheDeviceCodeExpires) {
  IdentitySettings settings;
  // Expiry of 0 means the code has expired by the first poll, so despite 100 pending answers only
  // one poll is sent, two requests in all, and that poll's 400 is the reported error.
  settings.expires_in = 0;
  settings.pending_polls = 100;
  SignIn sign_in(settings);
  const ChildResult result = sign_in.sandbox.run(sign_in.args({}));
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, k_log_in_line);
  EXPECT_EQ(result.err_lines(), std::vector<std::string>{
                                    "error: authentication failed with status: 400 Bad Request"});
  EXPECT_EQ(sign_in.server.requests().size(), 2U);

  // After expiry an answer that is no JSON is reported as such.
  sign_in.server.script("/oauth/token", {{400, "pending"}});
  // Same expired settings, but the token endpoint now answers 400 with a bare word, and the client
  // reports the failed JSON parse instead of the status.
  const ChildResult not_json = sign_in.sandbox.run(sign_in.args({}));
  EXPECT_EQ(not_json.err_lines(),
            std::vector<std::string>{"error: expected value at line 1 column 1"});
  EXPECT_FALSE(std::filesystem::exists(sign_in.token_dir()));
}

TEST(AuthE2e, ZeroIntervalPollsWithoutPause) {
  // Thirty pending answers: a pause of two seconds or more after each would take the run past
  // its time limit.
  IdentitySettings settings;
  // Thirty pending polls plus the device-code request and the final successful poll make the 32
  // requests checked below; the interval keeps its default here.
  settings.pending_polls = 30;
  SignIn sign_in(settings);
  // The log-in line still comes first; the access token then replaces the success line.
  const ChildResult result = sign_in.sandbox.run(sign_in.args({"--stdout"}));
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, k_log_in_line + "access-token-1\n");
  EXPECT_EQ(sign_in.server.requests().size(), 32U);
}

TEST(AuthE2e, DeviceAnswerMembersAsTheyCome) {
  SignIn sign_in;
  // Each case takes the next device-code answer in turn; only the first has an accepted interval
  // and expiry, so only it polls, and the single scripted token answer then lacks id_token.
  sign_in.server.script(
      "/oauth/device/code",
      {{200, R"({"device_code":42,"interval":0,"expires_in":0})"},
       {200, R"({"verification_uri_complete":"x","interval":1.5,"expires_in":0})"},
       {200, R"({"verification_uri_complete":"x","interval":0,"expires_in":-1})"}});
  sign_in.server.script("/oauth/token", {{200, R"({"access_token":"a"})"}});
  const QelCase cases[] = {
      {"no address; the device code is copied as a number",
       sign_in.args({}),
       1,
       "Log in at null\n",
       {"error: token response did not contain id_token"}},
      {"interval with a fraction",
       sign_in.args({}),
       1,
       "Log in at \"x\"\n",
       {"error: device code response did not contain interval"}},
      {"negative expiry",
       sign_in.args({}),
       1,
       "Log in at \"x\"\n",
       {"error: device code response did not contain expires_in"}},
  };
  expect_runs(sign_in.sandbox, cases);
  const auto requests = sign_in.server.requests();
  // Index 1 is the first case's poll, right after its device-code request; the numeric device_code
  // 42 is sent back as a number, not a string.
  ASSERT_GE(requests.size(), 2U);
  EXPECT_EQ(requests[1].request.body,
            R"({"client_id":"directory","device_code":42,)"
            R"("grant_type":"urn:ietf:params:oauth:grant-type:device_code"})");
}

// A regular file sits where the token directory belongs, so creating the directory fails and the
// operating system's own EEXIST message, errno 17, becomes the error, with nothing on stdout.
TEST(AuthE2e, ADirectoryThatCannotBeMadeIsTheSystemsError) {
  SignIn sign_in;
  std::filesystem::create_directories(sign_in.sandbox.home() / ".config");
  std::ofstream(sign_in.token_dir()) << "a file where the directory belongs";
  const ChildResult result = sign_in.sandbox.run(sign_in.args({"-u", "alice", "--pw", "secret"}));
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err_lines(), std::vector<std::string>{"error: File exists (os error 17)"});
}

}  // namespace
}  // namespace qel::test_support
