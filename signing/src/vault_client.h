#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>
#include <tl/expected.hpp>

namespace qel::signing {

// Why a call to the Vault API failed.
struct VaultError {
  enum class Kind {
    Settings,   // the settings cannot make a client
    Client,     // the client cannot be created
    Path,       // a path segment is not allowed
    Transport,  // no answer: connection, TLS or transfer failure
    Api,        // Vault answered with an error status
    Response,   // Vault's answer cannot be read
  };
  Kind kind = Kind::Transport;
  int status = 0;                   // HTTP status, for `Api` and `Response`
  std::vector<std::string> errors;  // Vault's own error texts, for `Api`
  std::string message;              // what went wrong, for the other kinds

  // The diagnostic form, for example `Api { status: 403, errors: ["permission denied"] }`.
  std::string debug_string() const;
};

// How to reach Vault: the server, the caller's token and namespace, and the TLS checks.
struct VaultClientSettings {
  std::string address;                    // http:// or https:// URL of the server
  std::string token;                      // sent as X-Vault-Token
  std::optional<std::string> namespace_;  // sent as X-Vault-Namespace when present
  bool skip_verify = false;               // VAULT_SKIP_VERIFY
  std::optional<std::string> ca_cert;     // VAULT_CACERT: a PEM file of trusted roots
  std::optional<std::string> ca_path;     // VAULT_CAPATH: a directory of trusted roots
  std::optional<std::string> client_cert; // VAULT_CLIENT_CERT: a PEM client certificate
  std::optional<std::string> client_key;  // VAULT_CLIENT_KEY: its PEM private key
};

// Settings from the address, token and namespace; the TLS settings come from the standard Vault
// environment variables. Fails for an address that is no http(s) URL, for a token or namespace
// with control characters (they would forge headers), and for an unreadable VAULT_SKIP_VERIFY.
tl::expected<VaultClientSettings, VaultError> build_vault_client_settings(
    std::string address, std::string token, std::optional<std::string> namespace_);

// A client of the Vault HTTP API. Copies share one connection pool; calls from several threads
// at once are fine. Redirects are not followed, so the token goes to the configured server only.
class VaultClient {
 public:
  // A client for `settings`; fails when a configured certificate file cannot be read.
  static tl::expected<VaultClient, VaultError> create(VaultClientSettings settings);

  // GET /v1/`path`; the JSON answer (null for an empty body).
  tl::expected<nlohmann::json, VaultError> get(std::string_view path) const;
  // POST /v1/`path` with a JSON body; the JSON answer (null for an empty body).
  tl::expected<nlohmann::json, VaultError> post(std::string_view path,
                                                const nlohmann::json& body) const;

 private:
  class Pool;
  enum class Method { Get, Post };
  explicit VaultClient(std::shared_ptr<Pool> pool) : pool_(std::move(pool)) {}
  // One request: `method` on /v1/`path`, with `body` when not null.
  tl::expected<nlohmann::json, VaultError> call(Method method, std::string_view path,
                                                const std::string* body) const;

  std::shared_ptr<Pool> pool_;
};

}  // namespace qel::signing
