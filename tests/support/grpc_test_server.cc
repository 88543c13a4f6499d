#include "tests/support/grpc_test_server.h"

#include <condition_variable>
#include <mutex>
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

// The server's own threads and open streams: shutdown cancels the streams and waits for the
// threads, so that no thread outlives the server it answers for.
class Background {
 public:
  void started() {
    std::lock_guard lock(mutex_);
    ++threads_;
  }

  void finished() {
    std::lock_guard lock(mutex_);
    --threads_;
    idle_.notify_all();
  }

  void add_stream(const std::shared_ptr<GrpcStream>& stream) {
    std::unique_lock lock(mutex_);
    if (closing_) {
      lock.unlock();
      stream->cancel();
      return;
    }
    std::erase_if(streams_, [](const auto& weak) { return weak.expired(); });
    streams_.push_back(stream);
  }

  void cancel_streams() {
    std::vector<std::weak_ptr<GrpcStream>> streams;
    {
      std::lock_guard lock(mutex_);
      closing_ = true;
      streams.swap(streams_);
    }
    for (const auto& weak : streams) {
      if (auto stream = weak.lock()) stream->cancel();
    }
  }

  void wait_idle(std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex_);
    idle_.wait_for(lock, limit, [this] { return threads_ == 0; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable idle_;
  int threads_ = 0;
  bool closing_ = false;
  std::vector<std::weak_ptr<GrpcStream>> streams_;
};

// Serves one call: reads the one request, asks the handler, writes the answers, finishes.
class CallReactor final : public grpc::ServerGenericBidiReactor {
 public:
  CallReactor(grpc::GenericCallbackServerContext* context, const GrpcHandler& handler,
              std::shared_ptr<Background> background)
      : context_(context), handler_(handler), background_(std::move(background)) {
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
    if (reply_.stream) {
      bool cancelled = false;
      {
        std::lock_guard lock(mutex_);
        stream_ = reply_.stream;
        cancelled = cancelled_;
      }
      background_->add_stream(reply_.stream);
      if (cancelled) reply_.stream->cancel();
    }
    if (reply_.delay.count() > 0) {
      // A sleeping gRPC thread would hold back other calls; wait on our own thread instead.
      run_in_background([this] {
        std::this_thread::sleep_for(reply_.delay);
        answer();
      });
    } else {
      answer();
    }
  }

  void OnSendInitialMetadataDone(bool ok) override {
    if (!reply_.stream) {
      Finish(reply_.status);
    } else if (!ok) {
      Finish(grpc::Status(grpc::StatusCode::CANCELLED, "call ended"));
    } else {
      run_in_background([this] { pump(); });
    }
  }

  void OnWriteDone(bool ok) override {
    if (reply_.stream) {
      std::lock_guard lock(mutex_);
      write_pending_ = false;
      write_ok_ = ok;
      written_.notify_all();
      return;
    }
    if (!ok || next_ == reply_.messages.size()) {
      Finish(reply_.status);
      return;
    }
    write_next();
  }

  void OnCancel() override {
    std::shared_ptr<GrpcStream> stream;
    {
      std::lock_guard lock(mutex_);
      cancelled_ = true;
      stream = stream_;
    }
    if (stream) stream->cancel();
  }

  void OnDone() override { delete this; }

 private:
  // Runs `work` on a thread of our own, which the server waits for when it shuts down. `work`
  // ends by finishing the call, after which this reactor may be gone: the thread only touches
  // its own copy of the background record afterwards.
  template <class Work>
  void run_in_background(Work work) {
    background_->started();
    std::thread([background = background_, work = std::move(work)] {
      work();
      background->finished();
    }).detach();
  }

  void answer() {
    if (reply_.stream) {
      StartSendInitialMetadata();
    } else if (!reply_.messages.empty()) {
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

  // Streams: the fixed messages, then the stream's, one write at a time, then the final status.
  void pump() {
    for (const auto& message : reply_.messages) {
      if (!write_and_wait(message)) {
        Finish(grpc::Status(grpc::StatusCode::CANCELLED, "call ended"));
        return;
      }
    }
    for (;;) {
      auto item = reply_.stream->next();
      if (auto* status = std::get_if<grpc::Status>(&item)) {
        Finish(*status);
        return;
      }
      if (!write_and_wait(std::get<std::string>(item))) {
        reply_.stream->cancel();
        Finish(grpc::Status(grpc::StatusCode::CANCELLED, "call ended"));
        return;
      }
    }
  }

  bool write_and_wait(const std::string& bytes) {
    {
      std::lock_guard lock(mutex_);
      answer_ = to_byte_buffer(bytes);
      write_pending_ = true;
    }
    StartWrite(&answer_);
    std::unique_lock lock(mutex_);
    written_.wait(lock, [this] { return !write_pending_; });
    return write_ok_;
  }

  grpc::GenericCallbackServerContext* context_;
  const GrpcHandler& handler_;
  std::shared_ptr<Background> background_;
  grpc::ByteBuffer request_;
  grpc::ByteBuffer answer_;
  GrpcReply reply_;
  std::size_t next_ = 0;

  std::mutex mutex_;
  std::condition_variable written_;
  std::shared_ptr<GrpcStream> stream_;
  bool cancelled_ = false;
  bool write_pending_ = false;
  bool write_ok_ = false;
};

}  // namespace

class GrpcTestServer::Service final : public grpc::CallbackGenericService {
 public:
  explicit Service(GrpcHandler handler)
      : handler_(std::move(handler)), background_(std::make_shared<Background>()) {}

  grpc::ServerGenericBidiReactor* CreateReactor(grpc::GenericCallbackServerContext* context) override {
    return new CallReactor(context, handler_, background_);
  }

  Background& background() { return *background_; }

 private:
  GrpcHandler handler_;
  std::shared_ptr<Background> background_;
};

GrpcTestServer::GrpcTestServer(GrpcHandler handler) : GrpcTestServer(std::move(handler), 0) {}

GrpcTestServer::GrpcTestServer(GrpcHandler handler, int port, std::optional<GrpcServerTls> tls)
    : service_(std::make_unique<Service>(std::move(handler))), tls_(std::move(tls)) {
  std::shared_ptr<grpc::ServerCredentials> credentials = grpc::InsecureServerCredentials();
  if (tls_) {
    grpc::SslServerCredentialsOptions options;
    options.pem_key_cert_pairs.push_back({tls_->private_key_pem, tls_->cert_chain_pem});
    credentials = grpc::SslServerCredentials(options);
  }
  grpc::ServerBuilder builder;
  builder.AddListeningPort("127.0.0.1:" + std::to_string(port), credentials, &port_);
  // Clients ping every 30 seconds, also while idle: accept that without closing the connection.
  builder.AddChannelArgument(GRPC_ARG_HTTP2_MIN_RECV_PING_INTERVAL_WITHOUT_DATA_MS, 1000);
  builder.AddChannelArgument(GRPC_ARG_HTTP2_MAX_PING_STRIKES, 0);
  builder.AddChannelArgument(GRPC_ARG_KEEPALIVE_PERMIT_WITHOUT_CALLS, 1);
  // A port that is taken must fail to bind, not be shared with the other server.
  builder.AddChannelArgument(GRPC_ARG_ALLOW_REUSEPORT, 0);
  builder.RegisterCallbackGenericService(service_.get());
  server_ = builder.BuildAndStart();
  if (!server_) port_ = 0;
}

GrpcTestServer::~GrpcTestServer() {
  service_->background().cancel_streams();
  // Calls still running get a short grace; past it the server cancels them and drops the
  // connections, which clients in other processes would otherwise hold open for the whole grace.
  if (server_) server_->Shutdown(std::chrono::system_clock::now() + std::chrono::milliseconds(250));
  service_->background().wait_idle(std::chrono::seconds(10));
}

bool GrpcTestServer::is_listening() const { return server_ != nullptr && port_ != 0; }

std::string GrpcTestServer::address() const { return "127.0.0.1:" + std::to_string(port_); }

int GrpcTestServer::port() const { return port_; }

std::shared_ptr<grpc::Channel> GrpcTestServer::channel() const {
  if (tls_) {
    grpc::SslCredentialsOptions options;
    options.pem_root_certs = tls_->client_roots_pem;
    return grpc::CreateChannel(address(), grpc::SslCredentials(options));
  }
  return grpc::CreateChannel(address(), grpc::InsecureChannelCredentials());
}

}  // namespace qel::testing
