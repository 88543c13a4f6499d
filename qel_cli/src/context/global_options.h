#pragma once

#include <optional>
#include <string>

#include "qel_cli/src/context/log_level.h"

namespace qel::cli {

// The values of the fifteen global options, as the operator gave them: nothing is defaulted
// and nothing comes from the environment here; the run context applies the fallbacks.
struct GlobalOptions {
  std::optional<std::string> server;    // ledger server address, host[:port]
  bool no_tls = false;                  // plain-text endpoints
  bool http = false;                    // HTTP client with WebSocket event streams
  std::optional<std::string> key_file;  // PKCS#8 DER signing key file
  std::optional<std::string> key_algorithm;
  std::optional<std::string> profile;     // profile of cli_config.toml
  std::optional<std::string> context_id;  // hex
  std::optional<std::string> vault_addr;
  std::optional<std::string> vault_token;  // a secret: never logged or shown
  std::optional<std::string> vault_key_name;
  std::optional<std::string> vault_mount;
  std::optional<std::string> vault_namespace;
  std::optional<std::string> vault_algorithm;
  std::optional<std::string> ca_cert;  // extra trusted root certificates, PEM
  std::optional<LogLevel> verbose;     // absent: no logging
};

}  // namespace qel::cli
