/*
 * Resolves the ledger address and CA path from options, profile, top-level configuration and
 * environment, and checks the address as a URI authority. It then builds the gRPC and WebSocket
 * endpoints from that address through the shared `build`. `build` picks the scheme and, unless TLS
 * is off, a root set made of the platform's roots plus the CA file's certificates. A missing
 * address gives no endpoint rather than an error.
 */
#include "qel_cli/src/context/endpoints.h"

#include <stdlib.h>

#include "codecs/src/read_file.h"
#include "codecs/src/utf8.h"
#include "qel_cli/src/context/tls_roots.h"
#include "qel_cli/src/utils/bounded_read.h"
#include "qel_cli/src/utils/secure_read_file.h"

namespace qel::cli {
namespace {

// Characters an authority may hold (RFC 3986): unreserved, sub-delims, "%", ":", "@", "[", "]".
bool is_authority_char(char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  return std::string_view("-._~!$&'()*+,;=%:@[]").find(c) != std::string_view::npos;
}

CliResult<void> check_port(std::string_view port) {
  // Limiting the port to five digits keeps `value` below 100000, so it cannot overflow before the
  // 65535 check; "" and "123456" fail at once.
  if (port.empty() || port.size() > 5) return cli_fail("invalid port");
  unsigned value = 0;
  for (char c : port) {
    if (c < '0' || c > '9') return cli_fail("invalid port");
    value = value * 10 + static_cast<unsigned>(c - '0');
  }
  if (value > 65535) return cli_fail("invalid port");
  return {};
}

CliResult<std::optional<GrpcEndpoint>> build(const GlobalOptions& options, const Config& config,
                                             const std::optional<std::string>& ca_path,
                                             std::string_view scheme) {
  // Shares get_addr's precedence, so both endpoints always use the same address.
  std::optional<std::string> addr = get_addr(options, config);
  if (!addr) return std::nullopt;
  if (auto checked = check_authority(*addr); !checked) return tl::unexpected(checked.error());
  GrpcEndpoint endpoint;
  endpoint.uri = std::string(scheme) + (options.no_tls ? "" : "s") + "://" + *addr + "/";
  if (!options.no_tls) {
    auto tls = build_grpc_tls_config(ca_path);
    if (!tls) return tl::unexpected(std::move(tls.error()));
    endpoint.tls = std::move(*tls);
  }
  return endpoint;
}

}  // namespace

std::optional<std::string> get_addr(const GlobalOptions& options, const Config& config) {
  // Precedence: --server, then the chosen profile's addr, then the top-level addr, then QEL_APP.
  if (options.server) return options.server;
  if (const Profile* profile = config.find_profile(options.profile); profile && profile->addr) {
    return profile->addr;
  }
  if (config.addr) return config.addr;
  const char* env = ::getenv("QEL_APP");
  // The environment value is used only when it is valid UTF-8; otherwise there is no address.
  if (env != nullptr && is_valid_utf8(env)) return std::string(env);
  return std::nullopt;
}

std::optional<std::string> resolve_ca_cert(const GlobalOptions& options, const Config& config) {
  // The option wins over the top-level ca_cert; profiles are not consulted for it.
  return options.ca_cert ? options.ca_cert : config.ca_cert;
}

CliResult<void> check_authority(std::string_view address) {
  if (address.empty()) return cli_fail("empty string");
  // Every character must be allowed in an authority before the structure is looked at.
  for (char c : address) {
    if (!is_authority_char(c)) return cli_fail("invalid uri character");
  }
  std::string_view host_port = address;
  // Everything after the last '@' is host and port. The user part before it may not hold '@' or
  // brackets, so "u@h:1" leaves "h:1".
  if (const std::size_t at = address.rfind('@'); at != std::string_view::npos) {
    if (address.substr(0, at).find_first_of("@[]") != std::string_view::npos) {
      return cli_fail("invalid authority");
    }
    host_port = address.substr(at + 1);
  }
  std::string_view host = host_port;
  std::optional<std::string_view> port;
  // Bracketed hosts may hold colons: "[::1]:8080" gives host "[::1]" and port "8080", and anything
  // after ']' must start with ':'.
  if (!host_port.empty() && host_port.front() == '[') {
    const std::size_t close = host_port.find(']');
    if (close == std::string_view::npos) return cli_fail("invalid authority");
    host = host_port.substr(0, close + 1);
    const std::string_view rest = host_port.substr(close + 1);
    if (!rest.empty()) {
      if (rest.front() != ':') return cli_fail("invalid authority");
      port = rest.substr(1);
    }
  } else {
    // An unbracketed host allows a single colon, so "a:b:c" fails and "h:80" splits into "h" and
    // "80".
    if (host_port.find_first_of("[]") != std::string_view::npos)
      return cli_fail("invalid authority");
    const std::size_t colon = host_port.find(':');
    if (colon != std::string_view::npos) {
      if (host_port.find(':', colon + 1) != std::string_view::npos) {
        return cli_fail("invalid authority");
      }
      host = host_port.substr(0, colon);
      port = host_port.substr(colon + 1);
    }
  }
  // ":80" and "[]" fail for lack of a host, and "h:" fails in check_port because its port is
  // empty.
  if (host.empty() || host == "[]") return cli_fail("invalid authority");
  if (port) return check_port(*port);
  return {};
}

CliResult<std::optional<GrpcEndpoint>> build_endpoint(const GlobalOptions& options,
                                                      const Config& config,
                                                      const std::optional<std::string>& ca_path) {
  return build(options, config, ca_path, "http");
}

CliResult<std::optional<GrpcEndpoint>> build_ws_endpoint(
    const GlobalOptions& options, const Config& config, const std::optional<std::string>& ca_path) {
  return build(options, config, ca_path, "ws");
}

CliResult<GrpcTls> build_grpc_tls_config(const std::optional<std::string>& ca_path) {
  GrpcTls tls;
  // Without any roots of the platform the gRPC library falls back to its own.
  std::optional<std::string> roots = read_platform_roots();
  // Without a CA file only the platform's roots are given, which may be none.
  if (!ca_path) {
    tls.pem_root_certs = std::move(roots);
    return tls;
  }
  // The CA file is read up to its bound. Failures other than exceeding the bound are reported as
  // "failed to read CA cert file" with the path.
  auto bytes = read_within(*ca_path, k_ca_file_bound, display_path(*ca_path));
  if (!bytes) {
    return tl::unexpected(bounded_read_error(std::move(bytes.error()), [&](std::error_code) {
      return CliError::message("failed to read CA cert file: " + display_path(*ca_path));
    }));
  }
  auto certificates = ca_file_certificates(*bytes, *ca_path);
  if (!certificates) return tl::unexpected(std::move(certificates.error()));
  // The CA joins the platform's roots: the gRPC library trusts only the roots it is given.
  tls.pem_root_certs = roots.value_or(std::string()) + "\n" + certificates->pem;
  return tls;
}

}  // namespace qel::cli
