#include "qel_cli/src/context/ledger_client.h"

#include "codecs/src/read_file.h"
#include "qel_cli/src/context/tls_roots.h"
#include "qel_cli/src/utils/access_token.h"
#include "qel_cli/src/utils/bounded_read.h"
#include "sdk/src/grpc/grpc_client.h"
#include "sdk/src/http/http_client.h"
#include "signing/src/dyn_signer.h"

namespace qel::cli {
namespace {

// The bearer token of earlier sign-ins, taken whole (the client trims it). A file that cannot
// be read as a token leaves the client without one, silently: its own token request may supply
// one. A file larger than any token is an error.
CliResult<std::optional<std::string>> access_token_of_sign_in() {
  auto token = read_access_token();
  if (token) return std::optional<std::string>(std::move(*token));
  if (token.error().is_over_bound) return tl::unexpected(std::move(token.error().error));
  return std::nullopt;
}

CliResult<std::shared_ptr<QelCoreClient>> build_grpc_client(const LedgerClientSettings& settings) {
  auto token = access_token_of_sign_in();
  if (!token) return tl::unexpected(std::move(token.error()));
  if (!settings.endpoint) return cli_fail("server addr missing");
  if (!settings.signer) return cli_fail("signer missing");
  auto client = GrpcClient::new_with_access_token(
      *settings.endpoint, signing::DynSignerWrapper(settings.signer), std::move(*token));
  if (!client) return cli_fail("failed to connect to ledger: " + client.error().get_message());
  return std::shared_ptr<QelCoreClient>(std::move(*client));
}

constexpr std::string_view k_ca_client_failure = "failed to create HTTP client with CA cert: ";

// The certificates of the extra CA file, as PEM.
CliResult<std::string> read_ca_file(const std::string& path) {
  auto pem = read_within(path, k_ca_file_bound, path);
  if (!pem) {
    return tl::unexpected(bounded_read_error(std::move(pem.error()), [](std::error_code code) {
      return CliError::message("failed to read CA cert file: " + os_error_text(code));
    }));
  }
  auto certificates = ca_file_certificates(*pem, path);
  if (!certificates) return tl::unexpected(std::move(certificates.error()));
  return std::move(certificates->pem);
}

CliResult<std::shared_ptr<HttpTransport>> transport_trusting(std::string_view pem) {
  auto http = HttpTransport::new_with_root_pem(pem);
  if (!http) return cli_fail(std::string(k_ca_client_failure) + http.error().to_string());
  return std::move(*http);
}

// The HTTP transport and the event streams, each trusting the extra CA's certificate beside
// the platform's roots when a CA file is configured.
struct HttpParts {
  std::shared_ptr<HttpTransport> http;
  WSClient ws;
};

CliResult<HttpParts> build_http_parts(const LedgerClientSettings& settings) {
  const std::string& ws_uri = settings.ws_endpoint->uri;
  if (!settings.ca_cert) return HttpParts{HttpTransport::new_(), WSClient(ws_uri)};
  // Read even with --no-tls: the file must be usable whichever scheme the address gets.
  auto pem = read_ca_file(*settings.ca_cert);
  if (!pem) return tl::unexpected(std::move(pem.error()));
  auto http = transport_trusting(*pem);
  if (!http) return tl::unexpected(std::move(http.error()));
  auto ws = WSClient::new_with_ca_cert(ws_uri, *pem);
  if (!ws) return cli_fail(std::string(k_ca_client_failure) + ws.error().to_string());
  return HttpParts{std::move(*http), std::move(*ws)};
}

CliResult<std::shared_ptr<QelCoreClient>> build_http_client(const LedgerClientSettings& settings) {
  if (!settings.ws_endpoint) return cli_fail("server ws addr missing");
  if (!settings.endpoint) return cli_fail("server addr missing");
  if (!settings.signer) return cli_fail("signer missing");
  auto parts = build_http_parts(settings);
  if (!parts) return tl::unexpected(std::move(parts.error()));
  return std::shared_ptr<QelCoreClient>(
      HttpClient::new_(settings.endpoint->uri, std::move(parts->ws), std::move(parts->http),
                       signing::DynSignerWrapper(settings.signer)));
}

}  // namespace

CliResult<std::shared_ptr<HttpTransport>> build_http_transport(
    const std::optional<std::string>& ca_cert) {
  if (!ca_cert) return HttpTransport::new_();
  auto pem = read_ca_file(*ca_cert);
  if (!pem) return tl::unexpected(std::move(pem.error()));
  return transport_trusting(*pem);
}

CliResult<std::shared_ptr<QelCoreClient>> build_ledger_client(
    const LedgerClientSettings& settings) {
  return settings.http ? build_http_client(settings) : build_grpc_client(settings);
}

}  // namespace qel::cli
