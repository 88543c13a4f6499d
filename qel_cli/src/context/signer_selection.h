#pragma once

#include <memory>
#include <optional>
#include <string>

#include "qel_cli/src/cli_error.h"
#include "qel_cli/src/context/config.h"
#include "qel_cli/src/context/global_options.h"

namespace qel::signing {
class DynSigner;
}

namespace qel::cli {

// The Vault Transit settings of the one source that holds address, token and key name.
struct VaultParams {
  std::optional<std::string> mount;
  std::string addr;
  std::string token;  // a secret: never logged or shown
  std::string key_name;
  std::optional<std::string> namespace_;
};

// The run's signer as chosen from the options, the configuration and the environment.
struct SignerSelection {
  std::shared_ptr<const signing::DynSigner> signer;  // null: no signer configured
  std::optional<std::string> raw_key;                // PKCS#8 DER of a locally held key
  bool local_keys = true;                            // false with the Vault signer only
};

// Chooses the signer by kind before source: a key file, then Vault, then a key text (the
// chosen profile's `key`, the top-level `key`, then QEL_SIGNING_KEY). No signer is no error.
// `--key-algorithm` and `--vault-algorithm` are checked before anything reaches the network.
CliResult<SignerSelection> init_signer(const GlobalOptions& options, const Config& config);

// The first complete Vault source: the options, the chosen profile, the top level. An
// incomplete source is skipped whole; the algorithm is not part of it.
std::optional<VaultParams> get_vault_params(const GlobalOptions& options, const Config& config);

// The key file's bytes: "file not found: {path}" when it cannot be opened (the system's reason
// is not shown), the system's message when it cannot be read.
CliResult<std::string> load_key(const std::string& path);

}  // namespace qel::cli
