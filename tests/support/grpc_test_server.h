#pragma once

// A gRPC server of our own for tests, on 127.0.0.1 and a port the system picks. It answers every
// method through one handler that sees the raw request bytes, so tests can serve real records,
// undecodable bytes, missing messages, delays and refusals alike.

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <grpcpp/channel.h>
#include <grpcpp/generic/async_generic_service.h>
#include <grpcpp/server.h>
#include <grpcpp/support/status.h>

namespace qel::testing {

// One call as the server received it.
struct GrpcCall {
  std::string method;   // full path, "/package.Service/Rpc"
  std::string request;  // the request message's bytes
  std::multimap<std::string, std::string> metadata;
};

// What the server sends back for one call.
struct GrpcReply {
  std::vector<std::string> messages;  // answer messages' bytes, in order
  grpc::Status status;                // ends the call; OK by default
  std::chrono::milliseconds delay{0};  // waited before answering, off the gRPC threads
  bool trailers_only = false;          // refuse without answer headers (needs no messages)
};

using GrpcHandler = std::function<GrpcReply(const GrpcCall&)>;

class GrpcTestServer {
 public:
  explicit GrpcTestServer(GrpcHandler handler);
  ~GrpcTestServer();
  GrpcTestServer(const GrpcTestServer&) = delete;
  GrpcTestServer& operator=(const GrpcTestServer&) = delete;

  // "127.0.0.1:PORT".
  std::string address() const;
  // A new plaintext channel to the server.
  std::shared_ptr<grpc::Channel> channel() const;

 private:
  class Service;
  std::unique_ptr<Service> service_;
  std::unique_ptr<grpc::Server> server_;
  int port_ = 0;
};

}  // namespace qel::testing
