#pragma once

// The two endpoint descriptions of a run, the ledger API and its event streams, built from the
// server address and the TLS options.

#include <optional>
#include <string>
#include <string_view>

#include "qel_cli/src/cli_error.h"
#include "qel_cli/src/context/config.h"
#include "qel_cli/src/context/global_options.h"
#include "sdk/src/grpc/grpc_endpoint.h"

namespace qel::cli {

// The server address: `--server`, the chosen profile's `addr`, the top-level `addr`, then
// QEL_APP; returned as found, unchecked.
std::optional<std::string> get_addr(const GlobalOptions& options, const Config& config);

// The extra CA certificate file: `--ca-cert`, else the top-level `ca_cert` (profiles have none).
std::optional<std::string> resolve_ca_cert(const GlobalOptions& options, const Config& config);

// Checks that `address` is a bare authority (host or address, optional port) and nothing more:
// no scheme, path, query or fragment. The error says what is wrong ("invalid uri character").
CliResult<void> check_authority(std::string_view address);

// The ledger endpoint: "https://{addr}/" ("http" with --no-tls), 30-second keep-alive also while
// idle, and unless --no-tls the TLS settings. Absent without a server address.
CliResult<std::optional<GrpcEndpoint>> build_endpoint(const GlobalOptions& options,
                                                      const Config& config,
                                                      const std::optional<std::string>& ca_path);

// The event-stream endpoint: the same with "wss" ("ws" with --no-tls).
CliResult<std::optional<GrpcEndpoint>> build_ws_endpoint(const GlobalOptions& options,
                                                         const Config& config,
                                                         const std::optional<std::string>& ca_path);

// The TLS settings of a gRPC endpoint: the platform's roots, plus the certificates of the CA file
// when one is given ("failed to read CA cert file: {path}" when it cannot be read).
CliResult<GrpcTls> build_grpc_tls_config(const std::optional<std::string>& ca_path);

}  // namespace qel::cli
