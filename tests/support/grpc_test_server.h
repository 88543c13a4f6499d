#pragma once

// A gRPC server of our own for tests, on 127.0.0.1 and a port the system picks. It answers every
// method through one handler that sees the raw request bytes, so tests can serve real records,
// undecodable bytes, missing messages, delays and refusals alike. A reply may also carry a stream
// whose messages arrive over time, for observation calls that stay open.

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <grpcpp/channel.h>
#include <grpcpp/generic/async_generic_service.h>
#include <grpcpp/server.h>
#include <grpcpp/support/status.h>

namespace qel::test_support {

// One call as the server received it.
struct GrpcCall {
  std::string method;   // full path, "/package.Service/Rpc"
  std::string request;  // the request message's bytes
  std::multimap<std::string, std::string> metadata;
  std::string peer{};  // the client's address as gRPC names it: one for each connection
};

// Answer messages that become available over time; the server pulls them on a thread of its own.
class GrpcStream {
 public:
  virtual ~GrpcStream() = default;
  // Blocks until the next message's bytes, or returns the status that ends the stream.
  virtual std::variant<std::string, grpc::Status> next() = 0;
  // Makes a blocked or later `next` return a status soon (the client left, the server stops).
  virtual void cancel() = 0;
};

// What the server sends back for one call.
struct GrpcReply {
  std::vector<std::string> messages;  // answer messages' bytes, in order
  grpc::Status status;                // ends the call; OK by default
  std::chrono::milliseconds delay{0};  // waited before answering, off the gRPC threads
  bool trailers_only = false;          // refuse without answer headers (needs no messages)
  // When set: answer headers go out at once, then `messages`, then the stream's messages until
  // it ends; the stream's final status replaces `status`.
  std::shared_ptr<GrpcStream> stream{};
  // When set: called before answering, off the gRPC threads, and may block; a status other than
  // OK replaces the answer.
  std::function<grpc::Status()> hold{};
  // Bytes 'x' that end the last of `messages` on the wire, which the server never holds whole:
  // a very large answer (see padded_head in tests/ledger/fault_script.h).
  std::size_t filler = 0;
  // Metadata sent with the answer headers and with the status, beside gRPC's own: keys in lower
  // case, a key ending in "-bin" for bytes. The server sends them whatever their size.
  std::multimap<std::string, std::string> initial_metadata{};
  std::multimap<std::string, std::string> trailing_metadata{};
};

// Waits as `reply` asks, its hold and then its delay; a hold that fails replaces the answer.
void wait_before_answering(GrpcReply& reply);

using GrpcHandler = std::function<GrpcReply(const GrpcCall&)>;

// A test server that speaks TLS: its certificate and key, and the authority certificate that
// clients trust (see tests/support/test_certificates.h).
struct GrpcServerTls {
  std::string cert_chain_pem;
  std::string private_key_pem;
  std::string client_roots_pem;
};

// Connection ageing, as servers behind balancers set it: a connection older than `max_age` (give
// or take gRPC's tenth of jitter) is given up with a GOAWAY, and calls still open on it `grace`
// later are cut with the connection.
struct GrpcConnectionAge {
  std::chrono::milliseconds max_age;
  std::chrono::milliseconds grace;
};

class GrpcTestServer {
 public:
  // Listens on 127.0.0.1 and a port the system picks.
  explicit GrpcTestServer(GrpcHandler handler);
  // Listens on 127.0.0.1:`port` (0: the system picks), with TLS when `tls` is given and its
  // connections aged when `age` is; check `is_listening`. Calls to `known_methods` (full paths)
  // take a quicker road, the request arriving with the call; calls to any other method are
  // served alike, one round trip later.
  GrpcTestServer(GrpcHandler handler, int port, std::optional<GrpcServerTls> tls = std::nullopt,
                 std::vector<std::string> known_methods = {},
                 std::optional<GrpcConnectionAge> age = std::nullopt);
  // Ends open streams, then shuts the server down and waits for its own threads (a held or
  // delayed answer, a stream) up to the shutdown bound. Past it a server fault names each call
  // whose thread still runs and what it does (in a test program it fails the test; see
  // tests/support/server_faults.h), and the server's parts stay for the rest of the process,
  // since those threads still use them.
  ~GrpcTestServer();
  GrpcTestServer(const GrpcTestServer&) = delete;
  GrpcTestServer& operator=(const GrpcTestServer&) = delete;

  // False when the port could not be bound.
  bool is_listening() const;
  // "127.0.0.1:PORT".
  std::string address() const;
  // The port the server listens on.
  int port() const;
  // A new channel to the server: plaintext, or TLS trusting the server's authority.
  std::shared_ptr<grpc::Channel> channel() const;
  // How long stopping the server waits for its own threads; a minute unless set, longer than
  // any hold a test's gate makes (see tests/ledger/call_gate.h).
  void set_shutdown_bound(std::chrono::milliseconds bound) { shutdown_bound_ = bound; }

 private:
  class Service;
  // Hands the server's parts to the process, which keeps them to its end.
  void keep_for_the_process();

  std::unique_ptr<Service> service_;
  std::unique_ptr<grpc::Server> server_;
  std::optional<GrpcServerTls> tls_;
  int port_ = 0;
  std::chrono::milliseconds shutdown_bound_{std::chrono::minutes(1)};
};

}  // namespace qel::test_support
