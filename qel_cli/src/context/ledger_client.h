#pragma once

#include <memory>
#include <optional>
#include <string>

#include "qel_cli/src/cli_error.h"
#include "sdk/src/grpc/grpc_endpoint.h"

namespace qel {
class HttpTransport;
class QelCoreClient;
}
namespace qel::signing {
class DynSigner;
}

namespace qel::cli {

// What the ledger client of a run is built from.
struct LedgerClientSettings {
  std::optional<GrpcEndpoint> endpoint;
  std::optional<GrpcEndpoint> ws_endpoint;
  std::shared_ptr<const signing::DynSigner> signer;
  std::optional<std::string> ca_cert;
  bool http = false;
};

// The ledger client: over gRPC with the per-user "access.token" as its bearer token (read
// silently: a missing or unreadable file means no token), or over HTTP with its WebSocket event
// streams with --http (both trusting the extra CA file's certificate, read here even without
// TLS). Fails with "server ws addr missing" (HTTP only), "server addr missing", "signer
// missing", or the transport's own set-up error.
CliResult<std::shared_ptr<QelCoreClient>> build_ledger_client(const LedgerClientSettings& settings);

// A plain HTTP client (the image store, the block explorer) with the ledger's HTTP trust: the
// platform's roots, and the extra CA file's certificates when `ca_cert` names one. Fails with
// the texts of the ledger client's CA errors.
CliResult<std::shared_ptr<HttpTransport>> build_http_transport(
    const std::optional<std::string>& ca_cert);

}  // namespace qel::cli
