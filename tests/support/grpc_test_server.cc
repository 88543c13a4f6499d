#include "tests/support/grpc_test_server.h"

#include <thread>

#include <grpcpp/create_channel.h>
#include <grpcpp/security/credentials.h>
#include <grpcpp/security/server_credentials.h>
#include <grpcpp/server_builder.h>

namespace qel::testing {
namespace {

grpc::ByteBuffer to_byte_buffer(const std::string& bytes) {
  grpc::Slice slice(bytes);
  return grpc::ByteBuffer(&slice, 1);
}

std::string to_bytes(const grpc::ByteBuffer& buffer) {
  grpc::Slice slice;
  if (!buffer.DumpToSingleSlice(&slice).ok()) return {};
  return {reinterpret_cast<const char*>(slice.begin()), slice.size()};
}

// Serves one call: reads the one request, asks the handler, writes the answers, finishes.
class CallReactor final : public grpc::ServerGenericBidiReactor {
 public:
  CallReactor(grpc::GenericCallbackServerContext* context, const GrpcHandler& handler)
      : context_(context), handler_(handler) {
    StartRead(&request_);
  }

  void OnReadDone(bool ok) override {
    if (!ok) {
      Finish(grpc::Status(grpc::StatusCode::INTERNAL, "no request message"));
      return;
    }
    GrpcCall call{context_->method(), to_bytes(request_), {}};
    for (const auto& [key, value] : context_->client_metadata()) {
      call.metadata.emplace(std::string(key.data(), key.size()),
                            std::string(value.data(), value.size()));
    }
    reply_ = handler_(call);
    if (reply_.delay.count() > 0) {
      // A sleeping gRPC thread would hold back other calls; wait on our own thread instead.
      std::thread([this] {
        std::this_thread::sleep_for(reply_.delay);
        answer();
      }).detach();
    } else {
      answer();
    }
  }

  void OnSendInitialMetadataDone(bool) override { Finish(reply_.status); }

  void OnWriteDone(bool ok) override {
    if (!ok || next_ == reply_.messages.size()) {
      Finish(reply_.status);
      return;
    }
    write_next();
  }

  void OnDone() override { delete this; }

 private:
  void answer() {
    if (!reply_.messages.empty()) {
      write_next();
    } else if (reply_.trailers_only) {
      Finish(reply_.status);
    } else {
      StartSendInitialMetadata();
    }
  }

  void write_next() {
    answer_ = to_byte_buffer(reply_.messages[next_++]);
    StartWrite(&answer_);
  }

  grpc::GenericCallbackServerContext* context_;
  const GrpcHandler& handler_;
  grpc::ByteBuffer request_;
  grpc::ByteBuffer answer_;
  GrpcReply reply_;
  std::size_t next_ = 0;
};

}  // namespace

class GrpcTestServer::Service final : public grpc::CallbackGenericService {
 public:
  explicit Service(GrpcHandler handler) : handler_(std::move(handler)) {}

  grpc::ServerGenericBidiReactor* CreateReactor(grpc::GenericCallbackServerContext* context) override {
    return new CallReactor(context, handler_);
  }

 private:
  GrpcHandler handler_;
};

GrpcTestServer::GrpcTestServer(GrpcHandler handler)
    : service_(std::make_unique<Service>(std::move(handler))) {
  grpc::ServerBuilder builder;
  builder.AddListeningPort("127.0.0.1:0", grpc::InsecureServerCredentials(), &port_);
  // Clients ping every 30 seconds, also while idle: accept that without closing the connection.
  builder.AddChannelArgument(GRPC_ARG_HTTP2_MIN_RECV_PING_INTERVAL_WITHOUT_DATA_MS, 1000);
  builder.AddChannelArgument(GRPC_ARG_HTTP2_MAX_PING_STRIKES, 0);
  builder.AddChannelArgument(GRPC_ARG_KEEPALIVE_PERMIT_WITHOUT_CALLS, 1);
  builder.RegisterCallbackGenericService(service_.get());
  server_ = builder.BuildAndStart();
}

GrpcTestServer::~GrpcTestServer() {
  if (server_) server_->Shutdown(std::chrono::system_clock::now() + std::chrono::seconds(2));
}

std::string GrpcTestServer::address() const { return "127.0.0.1:" + std::to_string(port_); }

std::shared_ptr<grpc::Channel> GrpcTestServer::channel() const {
  return grpc::CreateChannel(address(), grpc::InsecureChannelCredentials());
}

}  // namespace qel::testing
