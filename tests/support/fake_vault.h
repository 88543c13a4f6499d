#pragma once

// A Vault server of our own for tests: the Transit engine's key read, key creation and
// sign-data calls over plain HTTP on 127.0.0.1 and a port the system picks. It checks the token
// and namespace headers, keeps real keys (several versions each) and signs with them, and can be
// scripted to answer a call with any status and body instead.
//
// Signing follows Vault for plain input and for pre-hashed P-256. For pre-hashed Ed25519 it makes
// the Ed25519ph signature whose message is the input digest (so the value signed is the digest
// hashed once more): the form this client's own keys make and its verifier checks. Vault
// releases differ there (some sign the digest as plain Ed25519, some take it as the Ed25519ph
// prehash itself), so this fake does not show what a given server does.

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/support/http_test_server.h"

namespace qel::test_support {

// One call as the fake received it.
struct VaultRequest {
  std::string method;                     // "GET" or "POST"
  std::string target;                     // "/v1/transit/keys/qel", as sent
  std::optional<std::string> token;       // X-Vault-Token
  std::optional<std::string> namespace_;  // X-Vault-Namespace
  nlohmann::json body;                    // null when there is none or it is not JSON
};

// A scripted answer.
struct VaultReply {
  int status = 200;
  std::string body{};
  std::string unended_head{};  // not empty: only these bytes of a head, then a clean close
};

class FakeVault {
 public:
  struct Options {
    std::string token = "test-token";
    // When set, every call must carry it as X-Vault-Namespace.
    std::optional<std::string> namespace_;
  };

  FakeVault();
  explicit FakeVault(Options options);
  // Stops serving and waits for the server's thread.
  ~FakeVault();
  FakeVault(const FakeVault&) = delete;
  FakeVault& operator=(const FakeVault&) = delete;

  // "http://127.0.0.1:PORT".
  std::string address() const;
  int port() const;
  const Options& options() const;

  // Creates the key `name` under `mount` with one version. "ed25519" and "ecdsa-p256" keys are
  // real; any other type is listed as Vault lists it (with a public key for "rsa-..." and other
  // "ecdsa-..." types, as version timestamps for symmetric ones) but cannot sign.
  void add_key(const std::string& mount, const std::string& name, const std::string& type);
  // Adds a new newest version to an existing key.
  void rotate_key(const std::string& mount, const std::string& name);
  // True when the key exists.
  bool has_key(const std::string& mount, const std::string& name) const;
  // The raw public key of a version (the newest when 0): 32 bytes for ed25519, the 65-byte
  // uncompressed point for ecdsa-p256.
  std::string public_key(const std::string& mount, const std::string& name, int version = 0) const;
  // The body of the creation call that made the key, null for keys made by `add_key`.
  nlohmann::json creation_request(const std::string& mount, const std::string& name) const;

  // Answers calls with this method and target (for example "POST", "/v1/transit/sign/qel") with
  // `reply` instead, the next `times` calls or, when `times` is 0, every call.
  void script(const std::string& method, const std::string& target, VaultReply reply,
              int times = 0);
  // Every call so far, in order.
  std::vector<VaultRequest> requests() const;

 private:
  class State;
  std::shared_ptr<State> state_;
  std::unique_ptr<HttpTestServer> server_;
};

}  // namespace qel::test_support
