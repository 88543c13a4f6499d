/*
 * Builds and holds the state of one CLI run behind a pointer to a private State, so the header
 * exposes no client or signer types. new_from_options runs the setup steps in a fixed order and
 * returns the first failure. The accessors then read the stored settings and report a missing
 * address, signer or raw key as an error. Only the ledger client is built on demand and cached;
 * channels, directory clients and image clients are made new on each call.
 */
#include "qel_cli/src/context/context.h"

#include "protos/src/service_stubs.h"
#include "qel_cli/src/context/config.h"
#include "qel_cli/src/context/context_id.h"
#include "qel_cli/src/context/endpoints.h"
#include "qel_cli/src/context/ledger_client.h"
#include "qel_cli/src/context/logging.h"
#include "qel_cli/src/context/signer_selection.h"
#include "qel_cli/src/process_exit.h"
#include "sdk/src/qel_core_client.h"
#include "signing/src/dyn_signer.h"

namespace qel::cli {

struct Context::State {
  LedgerClientSettings client_settings;  // endpoints, signer, CA path, transport
  std::string context_id;
  // Held only when the signer selection yields a raw key; raw_key() fails otherwise.
  std::optional<std::string> raw_key;
  bool local_keys = true;
  std::shared_ptr<QelCoreClient> ledger_client;  // set on first use, then kept
};

// The move operations and destructor are defined here, where State is complete, as unique_ptr
// needs for a pointer to a type the header only declares.
Context::Context(std::unique_ptr<State> state) : state_(std::move(state)) {}
Context::Context(Context&&) noexcept = default;
Context& Context::operator=(Context&&) noexcept = default;
Context::~Context() = default;

CliResult<Context> Context::new_from_options(const GlobalOptions& options) {
  // Logging is installed first so that the later steps can log.
  if (options.verbose) {
    if (auto installed = install_logging(*options.verbose); !installed) {
      return tl::unexpected(std::move(installed.error()));
    }
  }
  auto config = Config::new_();
  if (!config) return tl::unexpected(std::move(config.error()));
  // The profile name is checked before the signer and endpoints read their settings from it.
  if (auto checked = config->check_profile(options.profile); !checked) {
    return tl::unexpected(std::move(checked.error()));
  }
  auto selection = init_signer(options, *config);
  if (!selection) return tl::unexpected(std::move(selection.error()));
  // The same CA path feeds both endpoints and stays in the settings for image_client.
  std::optional<std::string> ca_cert = resolve_ca_cert(options, *config);
  // Without any address both endpoints come back empty rather than failing; addr() and channel()
  // then report "server addr missing".
  auto endpoint = build_endpoint(options, *config, ca_cert);
  if (!endpoint) return tl::unexpected(std::move(endpoint.error()));
  auto ws_endpoint = build_ws_endpoint(options, *config, ca_cert);
  if (!ws_endpoint) return tl::unexpected(std::move(ws_endpoint.error()));
  auto context_id = parse_context_id(options.context_id);
  if (!context_id) return tl::unexpected(std::move(context_id.error()));

  // State is allocated only after every step has succeeded, so a Context always holds complete
  // settings.
  auto state = std::make_unique<State>();
  state->client_settings = {std::move(*endpoint), std::move(*ws_endpoint),
                            std::move(selection->signer), std::move(ca_cert), options.http};
  state->context_id = std::move(*context_id);
  state->raw_key = std::move(selection->raw_key);
  state->local_keys = selection->local_keys;
  return Context(std::move(state));
}

std::string Context::context_id() const { return state_->context_id; }

CliResult<std::string> Context::addr() const {
  if (!state_->client_settings.endpoint) return cli_fail("server addr missing");
  return state_->client_settings.endpoint->uri;
}

CliResult<signing::DynSignerWrapper> Context::signer() const {
  if (!state_->client_settings.signer) return cli_fail("signer missing");
  return signing::DynSignerWrapper(state_->client_settings.signer);
}

CliResult<std::string> Context::raw_key() const {
  if (!state_->raw_key) return cli_fail("raw key missing");
  return *state_->raw_key;
}

const std::optional<std::string>& Context::ca_cert() const {
  return state_->client_settings.ca_cert;
}

bool Context::http() const { return state_->client_settings.http; }

bool Context::local_keys() const { return state_->local_keys; }

QelCoreClient& Context::ledger_client() {
  // On the first call the client is built from the stored settings. A failure ends the process
  // here, so every later call returns the cached client.
  if (!state_->ledger_client) {
    auto client = build_ledger_client(state_->client_settings);
    if (!client) end_with_error(client.error().to_string());
    state_->ledger_client = std::move(*client);
  }
  return *state_->ledger_client;
}

CliResult<std::shared_ptr<grpc::Channel>> Context::channel() const {
  if (!state_->client_settings.endpoint) return cli_fail("server addr missing");
  // The endpoint carries the TLS roots built at setup, so each channel trusts the same roots as
  // the ledger client.
  return make_lazy_channel(*state_->client_settings.endpoint);
}

CliResult<protos::DirectoryServiceClient> Context::directory_client() const {
  auto channel = this->channel();
  if (!channel) return tl::unexpected(std::move(channel.error()));
  return protos::DirectoryServiceClient(std::move(*channel));
}

CliResult<ImageClient> Context::image_client() const {
  if (!state_->client_settings.endpoint) return cli_fail("server addr missing");
  // Each call builds its own HTTP transport from the CA path, sharing no connection with the
  // ledger client.
  auto http = build_http_transport(state_->client_settings.ca_cert);
  if (!http) return tl::unexpected(std::move(http.error()));
  return ImageClient(state_->client_settings.endpoint->uri, std::move(*http));
}

}  // namespace qel::cli
