#include "tests/support/grpc_test_server.h"

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string_view>
#include <thread>

#include <grpcpp/create_channel.h>
#include <grpcpp/security/credentials.h>
#include <grpcpp/security/server_credentials.h>
#include <grpcpp/impl/rpc_service_method.h>
#include <grpcpp/server_builder.h>
#include <grpcpp/support/async_stream.h>

#include "tests/support/server_faults.h"

namespace qel::test_support {
namespace {

// `bytes`, then `filler` bytes 'x' as references to one shared block: an answer of hundreds of
// megabytes is ready at once instead of after copies that a busy machine makes last a minute.
grpc::ByteBuffer to_byte_buffer(const std::string& bytes, std::size_t filler = 0) {
  static const auto* const k_block = new grpc::Slice(std::string(std::size_t{1} << 20, 'x'));
  std::vector<grpc::Slice> slices{grpc::Slice(bytes)};
  for (; filler >= k_block->size(); filler -= k_block->size()) slices.push_back(*k_block);
  if (filler > 0) slices.push_back(k_block->sub(0, filler));
  return grpc::ByteBuffer(slices.data(), slices.size());
}

std::string to_bytes(const grpc::ByteBuffer& buffer) {
  grpc::Slice slice;
  if (!buffer.DumpToSingleSlice(&slice).ok()) return {};
  return {reinterpret_cast<const char*>(slice.begin()), slice.size()};
}

// The server's own threads and open streams: shutdown closes it, which cancels the streams and
// refuses new threads, and then waits for the threads, so that none outlives the server it
// answers for.
class Background {
 public:
  // Counts one more thread, doing `what`; its number, or nothing (and nothing counted) once the
  // server has begun to shut down.
  std::optional<std::uint64_t> try_start(std::string what) {
    std::lock_guard lock(mutex_);
    if (closing_) return std::nullopt;
    running_.emplace(next_, std::move(what));
    return next_++;
  }

  // Counted thread `job` is done with the server: the last thing it does.
  void finished(std::uint64_t job) {
    std::lock_guard lock(mutex_);
    running_.erase(job);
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

  // No thread starts any more, and open streams end.
  void close() {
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

  // Once closed: waits until the last thread has finished, or `bound` has passed; what the
  // threads still running are doing, nothing when none is.
  std::vector<std::string> wait_idle(std::chrono::milliseconds bound) {
    std::unique_lock lock(mutex_);
    idle_.wait_for(lock, bound, [this] { return running_.empty(); });
    std::vector<std::string> running;
    for (const auto& [job, what] : running_) running.push_back(what);
    return running;
  }

 private:
  std::mutex mutex_;
  std::condition_variable idle_;
  std::map<std::uint64_t, std::string> running_;  // by number, what each thread does
  std::uint64_t next_ = 0;
  bool closing_ = false;
  std::vector<std::weak_ptr<GrpcStream>> streams_;
};

// The methods registered ahead: their requests arrive with the call itself, a round trip
// earlier than the generic service's. Every method is registered as server streaming, which
// gives the request with the call and allows any number of answers; the client cannot tell.
class KnownMethods final : public grpc::Service {
 public:
  explicit KnownMethods(std::vector<std::string> paths) : paths_(std::move(paths)) {
    for (std::size_t i = 0; i < paths_.size(); ++i) {
      AddMethod(new grpc::internal::RpcServiceMethod(
          paths_[i].c_str(), grpc::internal::RpcMethod::SERVER_STREAMING, nullptr));
      MarkMethodRaw(static_cast<int>(i));
    }
  }

  std::size_t size() const { return paths_.size(); }
  const std::string& path(std::size_t index) const { return paths_[index]; }

  // Waits for the next call of method `index` on `cq`.
  void request(std::size_t index, grpc::ServerContext* context, grpc::ByteBuffer* request,
               grpc::ServerAsyncWriter<grpc::ByteBuffer>* writer,
               grpc::ServerCompletionQueue* cq, void* tag) {
    RequestAsyncServerStreaming(static_cast<int>(index), context, request, writer, cq, cq, tag);
  }

 private:
  std::vector<std::string> paths_;  // the methods hold pointers into these texts
};

// The completion queues, their threads and the shared parts every call needs.
struct Engine {
  const GrpcHandler& handler;
  grpc::AsyncGenericService& generic;
  KnownMethods& known;
  std::shared_ptr<Background> background;
  // Guards the start of every operation (a new call, a read, a write, a finish) against the
  // queues' shutdown: an operation started on a queue that is shut down aborts the process.
  std::mutex queues_mutex;
  bool queues_open = true;
};

// How a call came in: through the generic service, or as known method `index`.
struct Road {
  static constexpr std::size_t k_generic = static_cast<std::size_t>(-1);
  std::size_t index = k_generic;
  bool is_generic() const { return index == k_generic; }
};

// Serves one call on one completion queue: reads the one request, asks the handler on the
// queue's own thread (no hop to another thread), writes the answers, finishes. Every event of
// the call comes back to that queue; work that must wait (delays, streams) runs on threads of
// its own. The call deletes itself once nothing of it is pending any more.
class Call {
 public:
  // An event of this call, as the completion queue hands it back.
  struct Event {
    enum class Kind { Requested, Read, SentHeaders, Wrote, Finished, Done };
    Call* call;
    Kind kind;
  };

  // Waits for the next call to arrive on `cq` by `road`.
  static void accept(Engine& engine, grpc::ServerCompletionQueue* cq, Road road) {
    std::lock_guard lock(engine.queues_mutex);
    if (!engine.queues_open) return;
    auto* call = new Call(engine, cq, road);
    call->context_.AsyncNotifyWhenDone(&call->done_);
    if (road.is_generic()) {
      engine.generic.RequestCall(&call->context_, &call->stream_, cq, cq, &call->requested_);
    } else {
      engine.known.request(road.index, &call->context_, &call->request_, &call->writer_, cq,
                           &call->requested_);
    }
  }

  // Waits for the next call of every road on `cq`.
  static void accept_all(Engine& engine, grpc::ServerCompletionQueue* cq) {
    accept(engine, cq, Road{});
    for (std::size_t i = 0; i < engine.known.size(); ++i) accept(engine, cq, Road{i});
  }

  // Handles one event; `ok` as the queue reported it.
  void on_event(Event::Kind kind, bool ok) {
    switch (kind) {
      case Event::Kind::Requested:
        if (!ok) {  // the server shuts down: no call came, and no other event will
          delete this;
          return;
        }
        accept(engine_, cq_, road_);
        hold();  // the done event, which now will come
        if (road_.is_generic()) {
          start([this] { stream_.Read(&request_, &read_); });
        } else {
          on_read(true);  // the request came with the call
        }
        break;
      case Event::Kind::Read:
        on_read(ok);
        break;
      case Event::Kind::SentHeaders:
        on_headers_sent(ok);
        break;
      case Event::Kind::Wrote:
        on_written(ok);
        break;
      case Event::Kind::Finished:
        break;
      case Event::Kind::Done:
        on_done();
        break;
    }
    release();
  }

 private:
  Call(Engine& engine, grpc::ServerCompletionQueue* cq, Road road)
      : engine_(engine), cq_(cq), road_(road), stream_(&context_), writer_(&context_),
        pending_(1) {}

  void on_read(bool ok) {
    if (!ok) {
      finish(grpc::Status(grpc::StatusCode::INTERNAL, "no request message"));
      return;
    }
    GrpcCall call{road_.is_generic() ? context_.method() : engine_.known.path(road_.index),
                  to_bytes(request_), {}, context_.peer()};
    method_ = call.method;
    for (const auto& [key, value] : context_.client_metadata()) {
      call.metadata.emplace(std::string(key.data(), key.size()),
                            std::string(value.data(), value.size()));
    }
    reply_ = engine_.handler(call);
    for (const auto& [key, value] : reply_.initial_metadata) {
      context_.AddInitialMetadata(key, value);
    }
    for (const auto& [key, value] : reply_.trailing_metadata) {
      context_.AddTrailingMetadata(key, value);
    }
    if (reply_.stream) {
      bool cancelled = false;
      {
        std::lock_guard lock(mutex_);
        stream_source_ = reply_.stream;
        cancelled = cancelled_;
      }
      engine_.background->add_stream(reply_.stream);
      if (cancelled) reply_.stream->cancel();
    }
    if (reply_.delay.count() > 0 || reply_.hold) {
      // A sleeping queue thread would hold back other calls; wait on a thread of our own.
      run_in_background("holding the answer", [this] {
        wait_before_answering(reply_);
        answer();
      });
    } else {
      answer();
    }
  }

  void answer() {
    if (reply_.stream) {
      send_headers();
    } else if (reply_.messages.size() == 1) {
      // The common unary answer: headers, message and status in one step.
      answer_ = to_byte_buffer(reply_.messages[next_++], reply_.filler);
      start([this] {
        if (road_.is_generic()) {
          stream_.WriteAndFinish(answer_, grpc::WriteOptions(), reply_.status, &finished_);
        } else {
          writer_.WriteAndFinish(answer_, grpc::WriteOptions(), reply_.status, &finished_);
        }
      });
    } else if (!reply_.messages.empty()) {
      write_next();
    } else if (reply_.trailers_only) {
      finish(reply_.status);
    } else {
      send_headers();
    }
  }

  void on_headers_sent(bool ok) {
    if (!reply_.stream) {
      finish(reply_.status);
    } else if (!ok) {
      finish(grpc::Status(grpc::StatusCode::CANCELLED, "call ended"));
    } else {
      run_in_background("streaming the answer", [this] { pump(); });
    }
  }

  void on_written(bool ok) {
    if (reply_.stream) {
      std::lock_guard lock(mutex_);
      write_pending_ = false;
      write_ok_ = ok;
      written_.notify_all();
      return;
    }
    if (!ok || next_ == reply_.messages.size()) {
      finish(reply_.status);
      return;
    }
    write_next();
  }

  void on_done() {
    std::shared_ptr<GrpcStream> stream;
    {
      std::lock_guard lock(mutex_);
      cancelled_ = context_.IsCancelled();
      if (cancelled_) stream = stream_source_;
    }
    if (stream) stream->cancel();
  }

  void send_headers() {
    start([this] {
      if (road_.is_generic()) {
        stream_.SendInitialMetadata(&sent_headers_);
      } else {
        writer_.SendInitialMetadata(&sent_headers_);
      }
    });
  }

  void write_next() {
    const std::string& message = reply_.messages[next_++];
    answer_ = to_byte_buffer(message, next_ == reply_.messages.size() ? reply_.filler : 0);
    write_answer();
  }

  // Writes answer_; false when the queues shut down first.
  bool write_answer() {
    return start([this] {
      if (road_.is_generic()) {
        stream_.Write(answer_, &wrote_);
      } else {
        writer_.Write(answer_, &wrote_);
      }
    });
  }

  void finish(const grpc::Status& status) {
    start([this, &status] {
      if (road_.is_generic()) {
        stream_.Finish(status, &finished_);
      } else {
        writer_.Finish(status, &finished_);
      }
    });
  }

  // Streams: the fixed messages, then the stream's, one write at a time, then the final status.
  void pump() {
    for (std::size_t i = 0; i < reply_.messages.size(); ++i) {
      const std::size_t filler = i + 1 == reply_.messages.size() ? reply_.filler : 0;
      if (!write_and_wait(reply_.messages[i], filler)) {
        finish(grpc::Status(grpc::StatusCode::CANCELLED, "call ended"));
        return;
      }
    }
    for (;;) {
      auto item = reply_.stream->next();
      if (auto* status = std::get_if<grpc::Status>(&item)) {
        finish(*status);
        return;
      }
      if (!write_and_wait(std::get<std::string>(item))) {
        reply_.stream->cancel();
        finish(grpc::Status(grpc::StatusCode::CANCELLED, "call ended"));
        return;
      }
    }
  }

  bool write_and_wait(const std::string& bytes, std::size_t filler = 0) {
    {
      std::lock_guard lock(mutex_);
      answer_ = to_byte_buffer(bytes, filler);
      write_pending_ = true;
    }
    if (!write_answer()) return false;
    std::unique_lock lock(mutex_);
    written_.wait(lock, [this] { return !write_pending_; });
    return write_ok_;
  }

  // Runs `work` on a thread of our own, which the server waits for when it shuts down. The
  // thread holds the call until `work` has returned. Once the server has begun to shut down no
  // thread starts: the call ends at once, as its stream would (cancelled).
  template <class Work>
  void run_in_background(std::string_view what, Work work) {
    const std::optional<std::uint64_t> job =
        engine_.background->try_start(method_ + " (" + std::string(what) + ")");
    if (!job) {
      finish(grpc::Status(grpc::StatusCode::CANCELLED, "call ended"));
      return;
    }
    hold();
    std::thread([this, background = engine_.background, job = *job, work = std::move(work)] {
      work();
      release();
      background->finished(job);
    }).detach();
  }

  // Starts one operation, whose event comes back to the queue and holds the call until then;
  // false, and nothing started, once the queues shut down (the server has cancelled the call).
  template <class Operation>
  bool start(Operation operation) {
    std::lock_guard lock(engine_.queues_mutex);
    if (!engine_.queues_open) return false;
    hold();
    operation();
    return true;
  }

  // One more event (or background job) will come before the call may go.
  void hold() {
    std::lock_guard lock(mutex_);
    ++pending_;
  }

  // One awaited event (or job) is over; the last one deletes the call.
  void release() {
    bool last = false;
    {
      std::lock_guard lock(mutex_);
      last = --pending_ == 0;
    }
    if (last) delete this;
  }

  Engine& engine_;
  grpc::ServerCompletionQueue* cq_;
  const Road road_;
  grpc::GenericServerContext context_;
  grpc::GenericServerAsyncReaderWriter stream_;      // the generic road
  grpc::ServerAsyncWriter<grpc::ByteBuffer> writer_;  // a known method's road
  grpc::ByteBuffer request_;
  grpc::ByteBuffer answer_;
  GrpcReply reply_;
  std::string method_;  // the call's full path, once its request has come
  std::size_t next_ = 0;

  Event requested_{this, Event::Kind::Requested};
  Event read_{this, Event::Kind::Read};
  Event sent_headers_{this, Event::Kind::SentHeaders};
  Event wrote_{this, Event::Kind::Wrote};
  Event finished_{this, Event::Kind::Finished};
  Event done_{this, Event::Kind::Done};

  std::mutex mutex_;
  std::condition_variable written_;
  std::size_t pending_;  // events and background jobs still to come
  std::shared_ptr<GrpcStream> stream_source_;
  bool cancelled_ = false;
  bool write_pending_ = false;
  bool write_ok_ = false;
};

// Completion queues, each served by one thread of its own.
constexpr int k_queue_threads = 4;

}  // namespace

class GrpcTestServer::Service {
 public:
  Service(GrpcHandler handler, std::vector<std::string> known_methods)
      : handler_(std::move(handler)),
        known_(std::move(known_methods)),
        engine_{handler_, generic_, known_, std::make_shared<Background>(), {}, true} {}

  grpc::AsyncGenericService& generic() { return generic_; }
  grpc::Service& known() { return known_; }
  Background& background() { return *engine_.background; }

  // Starts serving the queues, once the server is built.
  void start(std::vector<std::unique_ptr<grpc::ServerCompletionQueue>> queues) {
    queues_ = std::move(queues);
    for (auto& queue : queues_) {
      Call::accept_all(engine_, queue.get());
      threads_.emplace_back([cq = queue.get()] {
        void* tag = nullptr;
        bool ok = false;
        while (cq->Next(&tag, &ok)) {
          auto* event = static_cast<Call::Event*>(tag);
          event->call->on_event(event->kind, ok);
        }
      });
    }
  }

  // After the server's shutdown and its last background thread: no operation starts any more,
  // then the queues drain and their threads end.
  void stop() {
    {
      std::lock_guard lock(engine_.queues_mutex);
      engine_.queues_open = false;
    }
    for (auto& queue : queues_) queue->Shutdown();
    for (auto& thread : threads_) thread.join();
  }

 private:
  GrpcHandler handler_;
  grpc::AsyncGenericService generic_;
  KnownMethods known_;
  Engine engine_;
  std::vector<std::unique_ptr<grpc::ServerCompletionQueue>> queues_;
  std::vector<std::thread> threads_;
};

void wait_before_answering(GrpcReply& reply) {
  if (reply.hold) {
    if (grpc::Status held = reply.hold(); !held.ok()) {
      reply.messages.clear();
      reply.status = std::move(held);
    }
  }
  if (reply.delay.count() > 0) std::this_thread::sleep_for(reply.delay);
}

GrpcTestServer::GrpcTestServer(GrpcHandler handler) : GrpcTestServer(std::move(handler), 0) {}

GrpcTestServer::GrpcTestServer(GrpcHandler handler, int port, std::optional<GrpcServerTls> tls,
                               std::vector<std::string> known_methods,
                               std::optional<GrpcConnectionAge> age)
    : service_(std::make_unique<Service>(std::move(handler), std::move(known_methods))),
      tls_(std::move(tls)) {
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
  if (age) {
    builder.AddChannelArgument(GRPC_ARG_MAX_CONNECTION_AGE_MS,
                               static_cast<int>(age->max_age.count()));
    builder.AddChannelArgument(GRPC_ARG_MAX_CONNECTION_AGE_GRACE_MS,
                               static_cast<int>(age->grace.count()));
  }
  builder.RegisterService(&service_->known());
  builder.RegisterAsyncGenericService(&service_->generic());
  std::vector<std::unique_ptr<grpc::ServerCompletionQueue>> queues;
  for (int i = 0; i < k_queue_threads; ++i) queues.push_back(builder.AddCompletionQueue());
  server_ = builder.BuildAndStart();
  if (!server_) {
    port_ = 0;
    return;
  }
  service_->start(std::move(queues));
}

GrpcTestServer::~GrpcTestServer() {
  // From here on no background thread starts, not even from an event the queues are handling now.
  service_->background().close();
  // Calls still running get a short grace; past it the server cancels them and drops the
  // connections, which clients in other processes would otherwise hold open for the whole grace.
  if (!server_) return;
  server_->Shutdown(std::chrono::system_clock::now() + std::chrono::milliseconds(250));
  // Background threads still start operations on their calls: the queues must outlive them.
  const std::vector<std::string> running = service_->background().wait_idle(shutdown_bound_);
  if (!running.empty()) {
    std::string named;
    for (const std::string& what : running) named += (named.empty() ? "" : ", ") + what;
    report_server_fault("the gRPC test server was stopped, but " +
                        std::to_string(running.size()) + " of its threads still ran after " +
                        std::to_string(shutdown_bound_.count()) + " ms: " + named);
    keep_for_the_process();
    return;
  }
  service_->stop();
}

void GrpcTestServer::keep_for_the_process() {
  // Reachable from a global, so that leak checkers do not count them.
  static std::mutex mutex;
  static auto* const kept = new std::vector<std::shared_ptr<void>>();
  std::lock_guard lock(mutex);
  kept->push_back(std::shared_ptr<void>(std::move(service_)));
  kept->push_back(std::shared_ptr<void>(std::move(server_)));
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

}  // namespace qel::test_support
