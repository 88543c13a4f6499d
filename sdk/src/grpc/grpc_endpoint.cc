#include "sdk/src/grpc/grpc_endpoint.h"

#include <cstddef>

#include <grpc/grpc.h>
#include <grpc/support/log.h>
#include <grpcpp/create_channel.h>
#include <grpcpp/resource_quota.h>
#include <grpcpp/security/credentials.h>
#include <grpcpp/support/channel_arguments.h>

#include "codecs/src/input_bounds.h"
#include "sdk/src/qel_core_client/join_all.h"

namespace qel {
namespace {

void discard_log(gpr_log_func_args*) {}

// The largest answer a call reads: the library's default receive bound, which the channel
// keeps; an answer over it is refused ("Received message larger than max"). The same bound as
// over HTTP.
constexpr std::size_t k_max_answer_bytes = GRPC_DEFAULT_MAX_RECV_MESSAGE_LENGTH;
static_assert(k_max_answer_bytes == k_reply_bytes);

// What reading one answer holds beside its bytes: the HTTP/2 frame headers (9 bytes in 16 KiB),
// read buffers partly filled or shared with other calls' answers, the call's own state, and the
// quota the library's allocators take ahead of their use (in steps of up to 1 MiB). With 256 KiB
// a listing of 32 answers at the bound lost a call to "Buffers full" about once in a hundred
// runs on a loaded machine; with 1 MiB, in none of 600.
constexpr std::size_t k_call_reading_bytes = std::size_t{1} << 20;

// What a channel's connection may hold in read buffers at once: an answer at the bound for
// every call the program can have in flight, since all its concurrent reads go through joins
// that run at most k_max_in_flight tasks in the whole process. The library checks an answer's
// size only once it has arrived whole; past the quota the transport cancels a call while
// reading it ("Buffers full", RESOURCE_EXHAUSTED), so an answer far over the bound costs this
// much (160 MiB), not its size, and the program's own reads never reach it.
constexpr std::size_t k_channel_memory_bytes =
    k_max_in_flight * (k_max_answer_bytes + k_call_reading_bytes);
static_assert(k_channel_memory_bytes == std::size_t{160} << 20);

}  // namespace

std::string to_channel_target(std::string_view uri) {
  if (auto scheme_end = uri.find("://"); scheme_end != std::string_view::npos) {
    uri.remove_prefix(scheme_end + 3);
  }
  uri = uri.substr(0, uri.find_first_of("/?#"));
  if (auto at = uri.rfind('@'); at != std::string_view::npos) uri.remove_prefix(at + 1);
  return std::string(uri);
}

void silence_grpc_logging() {
  static const bool k_silenced = [] {
    gpr_set_log_function(discard_log);
    return true;
  }();
  (void)k_silenced;
}

std::shared_ptr<grpc::Channel> make_lazy_channel(const GrpcEndpoint& endpoint) {
  silence_grpc_logging();
  grpc::ChannelArguments arguments;
  arguments.SetInt(GRPC_ARG_KEEPALIVE_TIME_MS, static_cast<int>(endpoint.keep_alive_interval.count()));
  arguments.SetInt(GRPC_ARG_KEEPALIVE_PERMIT_WITHOUT_CALLS, endpoint.keep_alive_while_idle ? 1 : 0);
  arguments.SetInt(GRPC_ARG_HTTP2_MAX_PINGS_WITHOUT_DATA, endpoint.max_pings_without_data);
  // Sent once: gRPC's retries resend a change after a GOAWAY, and abort on no grpc-status.
  arguments.SetInt(GRPC_ARG_ENABLE_RETRIES, 0);
  // The ledger's answers are not compressed: gzip and deflate are refused at the answer headers,
  arguments.SetInt(GRPC_COMPRESSION_CHANNEL_ENABLED_ALGORITHMS_BITSET, 1 << GRPC_COMPRESS_NONE);
  // and no message is expanded (gRPC would expand it whole before bounding it), even one that
  // beats that refusal (a small one that came with the headers): it reaches the decoder as it
  // came.
  arguments.SetInt(GRPC_ARG_ENABLE_PER_MESSAGE_DECOMPRESSION, 0);
  // A quota of the channel's own: the arguments keep a reference to it.
  grpc::ResourceQuota quota("qel channel");
  quota.Resize(k_channel_memory_bytes);
  arguments.SetResourceQuota(quota);
  std::shared_ptr<grpc::ChannelCredentials> credentials;
  if (endpoint.tls) {
    grpc::SslCredentialsOptions options;
    if (endpoint.tls->pem_root_certs) options.pem_root_certs = *endpoint.tls->pem_root_certs;
    if (endpoint.tls->server_name) {
      arguments.SetSslTargetNameOverride(*endpoint.tls->server_name);
    }
    credentials = grpc::SslCredentials(options);
  } else {
    credentials = grpc::InsecureChannelCredentials();
  }
  // gRPC channels connect on the first call by themselves.
  return grpc::CreateCustomChannel(to_channel_target(endpoint.uri), credentials, arguments);
}

}  // namespace qel
