#pragma once

// Identity servers of our own for the sign-in tests, over https on 127.0.0.1 with a throw-away
// certificate authority (its certificate is what a client is told to trust). Two flavours:
//
// - Ledger: the ledger's identity server, under the server address. "/oauth/token" takes JSON
//   bodies: the password grant (checked against `users`) and the polling of a device code;
//   "/oauth/device/code" hands out device codes.
// - Provider: another firm's identity provider below `provider_base_path()`. "/device/code"
//   and "/accesstoken" take form bodies and need the API key header; the token request needs
//   the client secret.
//
// A device code is refused with status 400 ("authorization_pending") `pending_polls` times,
// then answered with the tokens. Every request is recorded with the time it arrived, and a path
// can be given scripted replies in place of its behaviour.

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "tests/support/http_test_server.h"

namespace qel::test_support {

enum class IdentityFlavour { Ledger, Provider };

struct IdentitySettings {
  std::map<std::string, std::string> users{{"alice", "secret"}};  // password grant
  std::string client_secret = "client-secret";                    // provider token requests
  std::string api_key = "Zolvex-Cli-App";                         // provider header value
  std::uint64_t interval = 0;      // seconds, in the device-code answer
  std::uint64_t expires_in = 600;  // seconds, in the device-code answer
  int pending_polls = 0;
  std::string access_token = "access-token-1";
  std::string id_token = "id-token-1";
};

// One request as it arrived.
struct IdentityRequest {
  HttpRequest request;
  std::chrono::steady_clock::time_point at;
};

class FakeIdentityServer {
 public:
  explicit FakeIdentityServer(IdentityFlavour flavour, IdentitySettings settings = {});
  ~FakeIdentityServer();
  FakeIdentityServer(const FakeIdentityServer&) = delete;
  FakeIdentityServer& operator=(const FakeIdentityServer&) = delete;

  // "127.0.0.1:PORT", the --server of a run.
  std::string authority() const;
  // "https://127.0.0.1:PORT".
  std::string address() const;
  // The path below which the provider answers: "/idp/qel/rest/1.0".
  static std::string provider_base_path();
  // The certificate of the authority that signed the server's.
  const std::string& ca_pem() const { return ca_pem_; }

  // Answers the requests to `path` with `replies` in turn, the last one again and again.
  void script(const std::string& path, std::vector<HttpReply> replies);
  // Every request so far, in order of arrival.
  std::vector<IdentityRequest> requests() const;

 private:
  HttpReply answer(const HttpRequest& request);
  HttpReply ledger_answer(const HttpRequest& request);
  HttpReply provider_answer(const HttpRequest& request);
  HttpReply device_code_answer();
  HttpReply poll_answer(const std::string& device_code);

  IdentityFlavour flavour_;
  IdentitySettings settings_;
  std::string ca_pem_;
  mutable std::mutex mutex_;  // guards the members below
  std::vector<IdentityRequest> requests_;
  std::map<std::string, std::vector<HttpReply>> scripts_;
  std::map<std::string, int> polls_;  // by device code
  int device_codes_ = 0;
  std::unique_ptr<HttpTestServer> server_;  // last: stops before the state it answers from
};

}  // namespace qel::test_support
