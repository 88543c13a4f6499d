#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <grpcpp/channel.h>

namespace qel {

// The TLS side of a gRPC endpoint.
struct GrpcTls {
  // Every root certificate to trust, as PEM; absent: the gRPC library's default roots.
  std::optional<std::string> pem_root_certs{};
  // The name checked against the server's certificate; absent: the host of the endpoint.
  std::optional<std::string> server_name{};
};

// One gRPC connection target as the run's context describes it: the address, the HTTP/2
// keep-alive settings and TLS. The keep-alive defaults are those every ledger connection uses.
struct GrpcEndpoint {
  std::string uri{};  // "https://host:port/", "http://host:port/", or a bare "host:port"
  std::chrono::milliseconds keep_alive_interval{std::chrono::seconds(30)};
  bool keep_alive_while_idle = true;
  int max_pings_without_data = 0;  // 0: no limit
  std::optional<GrpcTls> tls{};    // absent: plaintext
};

// The channel target of a URI: its authority, without scheme, path or user information.
std::string to_channel_target(std::string_view uri);

// A channel to the endpoint. No connection is made until the first call; a target the library
// cannot use gives a channel whose every call fails with the library's status.
std::shared_ptr<grpc::Channel> make_lazy_channel(const GrpcEndpoint& endpoint);

// Sends the gRPC library's own log lines nowhere; failures reach callers as statuses.
void silence_grpc_logging();

}  // namespace qel
