#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "signing/src/algorithm.h"
#include "signing/src/dyn_signer.h"
#include "signing/src/prepared_transaction.h"
#include "signing/src/signer.h"
#include "signing/src/signing_error.h"
#include "signing/src/vault_client.h"

namespace qel::signing {

// A signer whose private key stays in a Vault Transit engine: every signature is one sign-data
// call. Never changed after it is built; calls from several threads at once are independent
// requests through one client.
class VaultTransit : public DynSigner, public Signer<VaultTransit> {
 public:
  // Connects to Vault, reads the key `key_name` under `mount` ("transit" when absent) and
  // creates it when the read fails; `algorithm` defaults to `ED25519`. The key's Transit type
  // must suit the algorithm ("ed25519" for both Ed25519 schemes, "ecdsa-p256" for P-256):
  // otherwise `KeyInvalid`.
  static Result<VaultTransit> new_(std::string address, std::string token,
                                   std::optional<std::string> namespace_,
                                   std::optional<std::string> mount, std::string key_name,
                                   std::optional<Algorithm> algorithm);

  // Sends the payload to Vault unhashed; a pre-hashed signer refuses with `KeyInvalid`.
  Result<std::string> sign(std::string_view payload) const override;
  // The newest key version's public key, read at construction.
  std::string_view public_key() const override { return public_key_; }
  // The configured scheme, `ED25519` when none was given.
  Algorithm algorithm() const override { return algorithm_; }
  // Sends the record's digest to Vault as pre-hashed input; plain Ed25519 refuses. Ledger
  // verification takes a pre-hashed Ed25519 signature's message to be the SHA-512 digest itself,
  // so the server must sign the digest in that form for the signature to verify.
  Result<std::string> sign_prepared_transaction(const PreparedTransaction& prepared) const override;

  // The Transit engine's mount path.
  const std::string& mount() const { return mount_; }
  // The Transit key's name.
  const std::string& key_name() const { return key_name_; }

 private:
  VaultTransit(VaultClient client, std::string mount, std::string key_name,
               std::string public_key, Algorithm algorithm);
  // Calls sign-data with `request`; the answer's signature text.
  tl::expected<std::string, VaultError> sign_data(const nlohmann::json& request) const;

  VaultClient client_;
  std::string mount_;
  std::string key_name_;
  std::string public_key_;
  Algorithm algorithm_;
};

// The signature bytes of a sign-data answer "vault:v<N>:<base64>", for any key version N; the
// version is not checked against the key. Nothing for any other text.
std::optional<std::string> decode_vault_signature(std::string_view text);

}  // namespace qel::signing
