#pragma once

// The state of one run, built once from the global options before the command starts and lent
// to the command: the endpoints, the signer, the context id, the extra CA certificate and, from
// its first use on, the ledger client.

#include <memory>
#include <optional>
#include <string>

#include "qel_cli/src/cli_error.h"
#include "qel_cli/src/context/global_options.h"
#include "sdk/src/http/image_client.h"

namespace grpc {
class Channel;
}
namespace qel {
class QelCoreClient;
}
namespace qel::protos {
class DirectoryServiceClient;
}
namespace qel::signing {
class DynSignerWrapper;
}

namespace qel::cli {

class Context {
 public:
  // Builds the run's context, in this order: logging (when asked for), the configuration file,
  // the signer (which may read or create a Vault key), the CA path, both endpoints and the
  // context id. The first failure is returned; nothing connects to the ledger.
  static CliResult<Context> new_from_options(const GlobalOptions& options);

  Context(Context&&) noexcept;
  Context& operator=(Context&&) noexcept;
  ~Context();

  // The context id of transactions; empty without --context-id.
  std::string context_id() const;
  // The ledger endpoint's URI, "https://host:port/"; "server addr missing" without an address.
  CliResult<std::string> addr() const;
  // The run's signer, shared; "signer missing" when none is configured.
  CliResult<signing::DynSignerWrapper> signer() const;
  // The PKCS#8 document of a locally held key; "raw key missing" otherwise (Vault, or none).
  CliResult<std::string> raw_key() const;
  // The path of the extra CA certificate file, if any.
  const std::optional<std::string>& ca_cert() const;
  // The --http choice: the HTTP client with WebSocket event streams.
  bool http() const;
  // False only with the Vault signer: key pairs are then the signer's, not made locally.
  bool local_keys() const;

  // The run's ledger client, built on the first call and kept. When it cannot be built (no
  // server address, no signer, no client) the process ends with one "error: " line and
  // status 1; the command never sees an error.
  QelCoreClient& ledger_client();
  // A new channel to the ledger endpoint, connecting on its first call.
  CliResult<std::shared_ptr<grpc::Channel>> channel() const;
  // A new directory-service client over a new channel, without a bearer token.
  CliResult<protos::DirectoryServiceClient> directory_client() const;
  // A new client of the image store at the ledger's address (and, through it, of the block
  // explorer), on an HTTP client of its own with the ledger's trust: the platform's roots and
  // the extra CA file's certificates. "server addr missing" without an address; the CA file's
  // errors as the ledger client gives them.
  CliResult<ImageClient> image_client() const;

 private:
  struct State;
  explicit Context(std::unique_ptr<State> state);

  std::unique_ptr<State> state_;
};

}  // namespace qel::cli
