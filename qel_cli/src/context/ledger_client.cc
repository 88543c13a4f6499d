#include "qel_cli/src/context/ledger_client.h"

#include "qel_cli/src/utils/config_path.h"
#include "qel_cli/src/utils/read_file.h"
#include "sdk/src/grpc/grpc_client.h"
#include "sdk/src/text/utf8.h"
#include "signing/src/dyn_signer.h"

namespace qel::cli {
namespace {

// The bearer token of earlier sign-ins, taken whole (the client trims it); nothing when the
// file is missing, unreadable or not UTF-8.
std::optional<std::string> read_access_token() {
  auto directory = qel_config_path();
  if (!directory) return std::nullopt;
  auto token = read_whole_file(*directory + "access.token");
  if (!token || !is_valid_utf8(*token)) return std::nullopt;
  return std::move(*token);
}

CliResult<std::shared_ptr<QelCoreClient>> build_grpc_client(const LedgerClientSettings& settings) {
  std::optional<std::string> token = read_access_token();
  if (!settings.endpoint) return cli_fail("server addr missing");
  if (!settings.signer) return cli_fail("signer missing");
  auto client = GrpcClient::new_with_access_token(
      *settings.endpoint, signing::DynSignerWrapper(settings.signer), std::move(token));
  if (!client) return cli_fail("failed to connect to ledger: " + client.error().get_message());
  return std::shared_ptr<QelCoreClient>(std::move(*client));
}

CliResult<std::shared_ptr<QelCoreClient>> build_http_client(const LedgerClientSettings& settings) {
  if (!settings.ws_endpoint) return cli_fail("server ws addr missing");
  if (!settings.endpoint) return cli_fail("server addr missing");
  if (!settings.signer) return cli_fail("signer missing");
  if (settings.ca_cert) {
    auto pem = read_whole_file(*settings.ca_cert);
    if (!pem) return cli_fail("failed to read CA cert file: " + os_error_text(pem.error()));
  }
  // The HTTP ledger client with its WebSocket event streams plugs in here.
  return cli_fail("the HTTP transport (--http) is not available yet");
}

}  // namespace

CliResult<std::shared_ptr<QelCoreClient>> build_ledger_client(
    const LedgerClientSettings& settings) {
  return settings.http ? build_http_client(settings) : build_grpc_client(settings);
}

}  // namespace qel::cli
