#include "protos/src/grpc_stub.h"

#include <condition_variable>
#include <cstddef>
#include <memory>
#include <map>
#include <mutex>
#include <string>

#include <grpcpp/impl/client_unary_call.h>
#include <grpcpp/impl/rpc_method.h>
#include <grpcpp/security/auth_context.h>
#include <grpcpp/support/client_callback.h>

// Exported by gRPC's core library but declared in no public header: it tells a refusal (a status
// in place of the answer headers) from a stream that was answered and ends later.
bool grpc_call_is_trailers_only(const grpc_call* call);

namespace qel::protos {
namespace {

// The request's encoding, handed to gRPC as it is rather than copied: a large request (a
// migration's) is not held twice while it is sent.
grpc::ByteBuffer to_byte_buffer(const google::protobuf::Message& request) {
  auto bytes = std::make_unique<std::string>(encode(request));
  void* data = bytes->data();
  const std::size_t size = bytes->size();
  grpc::Slice slice(
      data, size, [](void* owned) { delete static_cast<std::string*>(owned); }, bytes.release());
  return grpc::ByteBuffer(&slice, 1);
}

// gRPC's own wording when a unary answer ends without a message.
constexpr std::string_view k_grpc_no_message = "No message returned for unary request";
// gRPC's wording for a channel that could not be set up and refuses every call.
constexpr std::string_view k_grpc_lame_channel[] = {"Failed to create client channel",
                                                     "Failed to create secure client channel"};

// gRPC's key for the status details, which a failed call's trailers carry.
constexpr std::string_view k_status_details_key = "grpc-status-details-bin";

void append_metadata(ResponseMetadata& out,
                     const std::multimap<grpc::string_ref, grpc::string_ref>& metadata) {
  for (const auto& [key, value] : metadata) {
    if (std::string_view(key.data(), key.size()) == k_status_details_key) continue;
    out.emplace_back(std::string(key.data(), key.size()), std::string(value.data(), value.size()));
  }
}

// A server-streaming call on gRPC's callback interface, where the answer headers and each
// message are waited for apart: a read is started with the call, so that a server that sends a
// message before its headers gets the flow-control window for it (gRPC delivers headers that
// come after DATA only once that message is read). After that a message is read only when the
// owner asks for it.
class ReactorCall final : public StreamCall, public grpc::ClientReadReactor<grpc::ByteBuffer> {
 public:
  ReactorCall(std::unique_ptr<grpc::ClientContext> context, grpc::ByteBuffer request)
      : context_(std::move(context)), request_(std::move(request)) {}

  // Cancels a call still open and waits for gRPC to be done with it.
  ~ReactorCall() override {
    context_->TryCancel();
    release();
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return is_done_; });
  }
  ReactorCall(const ReactorCall&) = delete;
  ReactorCall& operator=(const ReactorCall&) = delete;

  void start(grpc::ChannelInterface& channel, const grpc::internal::RpcMethod& rpc) {
    grpc::internal::ClientCallbackReaderFactory<grpc::ByteBuffer>::Create(
        &channel, rpc, context_.get(), &request_, this);
    // Held until the owner has read the answer's end: reads start outside gRPC's callbacks.
    AddHold();
    is_reading_ = true;
    StartRead(&message_);
    StartCall();
    // The answer headers are waited for here, as a blocking call would.
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return has_headers_ || !is_reading_; });
  }

  bool is_refused() override {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return has_headers_ || !is_reading_; });
    if (has_message_) return false;
    changed_.wait(lock, [&] { return has_headers_; });
    if (!is_trailers_only(*context_)) return false;
    // A status alone, unless a message came before it.
    changed_.wait(lock, [&] { return !is_reading_; });
    return !has_message_;
  }

  std::optional<grpc::ByteBuffer> read() override {
    std::unique_lock lock(mutex_);
    if (!is_reading_ && !has_message_ && !is_over_) {
      is_reading_ = true;
      lock.unlock();
      StartRead(&message_);
      lock.lock();
    }
    changed_.wait(lock, [&] { return !is_reading_; });
    if (!has_message_) return std::nullopt;
    has_message_ = false;
    return std::move(message_);
  }

  grpc::Status finish() override {
    release();
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return is_done_; });
    return status_;
  }

  ResponseMetadata metadata() const override { return response_metadata(*context_); }

  void OnReadInitialMetadataDone(bool) override {
    std::lock_guard lock(mutex_);
    has_headers_ = true;
    changed_.notify_all();
  }
  void OnReadDone(bool ok) override {
    std::lock_guard lock(mutex_);
    is_reading_ = false;
    has_message_ = ok;
    is_over_ = !ok;
    changed_.notify_all();
  }
  // gRPC's last touch of the call: the owner may drop it from here on.
  void OnDone(const grpc::Status& status) override {
    std::lock_guard lock(mutex_);
    status_ = status;
    is_done_ = true;
    changed_.notify_all();
  }

 private:
  // Gives up the hold once, so that gRPC ends the call when its last operation completes.
  void release() {
    {
      std::lock_guard lock(mutex_);
      if (is_released_) return;
      is_released_ = true;
    }
    RemoveHold();
  }

  std::unique_ptr<grpc::ClientContext> context_;
  grpc::ByteBuffer request_;  // gRPC reads it while the call starts
  grpc::ByteBuffer message_;  // the read in progress, or the message read and not yet taken
  std::mutex mutex_;
  std::condition_variable changed_;
  bool has_headers_ = false;  // the answer headers came, or the status in their place
  bool is_reading_ = false;
  bool has_message_ = false;
  bool is_over_ = false;  // a read found no more messages
  bool is_released_ = false;
  bool is_done_ = false;
  grpc::Status status_;
};

}  // namespace

CallStatus CallStatus::refused_answer(std::string message) {
  CallStatus status(grpc::Status(grpc::StatusCode::INTERNAL, std::move(message)));
  status.is_answer_refused = true;
  return status;
}

CallStatus to_call_status(const grpc::Status& status, bool trailers_only,
                          std::optional<std::size_t> request_size) {
  CallStatus out(status, trailers_only);
  // gRPC says so also of an answer whose last message was cut short before the status OK.
  if (status.error_code() == grpc::StatusCode::UNIMPLEMENTED &&
      status.error_message() == k_grpc_no_message) {
    out = CallStatus::refused_answer(std::string(k_missing_response_message));
    out.is_trailers_only = trailers_only;
  }
  for (std::string_view lame : k_grpc_lame_channel) {
    if (status.error_code() == grpc::StatusCode::UNKNOWN && status.error_message() == lame) {
      out = CallStatus(grpc::Status(grpc::StatusCode::UNKNOWN,
                                    std::string(k_service_not_ready_prefix) +
                                        status.error_message()),
                       trailers_only);
    }
  }
  out.request_size = request_size;
  return out;
}

ResponseMetadata response_metadata(const grpc::ClientContext& context) {
  ResponseMetadata out;
  append_metadata(out, context.GetServerInitialMetadata());
  append_metadata(out, context.GetServerTrailingMetadata());
  return out;
}

bool is_trailers_only(grpc::ClientContext& context) {
  // A context whose call never started has no call to ask.
  return context.c_call() != nullptr && grpc_call_is_trailers_only(context.c_call());
}

bool was_carried(grpc::ClientContext& context) {
  if (context.c_call() == nullptr) return false;
  const std::shared_ptr<const grpc::AuthContext> auth = context.auth_context();
  return auth != nullptr && auth->begin() != auth->end();
}

CallResult<std::string> read_answer(const grpc::ByteBuffer& buffer) {
  grpc::Slice slice;
  if (!buffer.DumpToSingleSlice(&slice).ok()) {
    return tl::unexpected(CallStatus::refused_answer("unreadable message"));
  }
  return std::string(reinterpret_cast<const char*>(slice.begin()), slice.size());
}

GrpcStub::GrpcStub(std::shared_ptr<grpc::ChannelInterface> channel, Interceptor interceptor)
    : channel_(std::move(channel)), interceptor_(std::move(interceptor)) {}

CallResult<std::unique_ptr<grpc::ClientContext>> GrpcStub::make_context(
    const Method& method) const {
  auto context = std::make_unique<grpc::ClientContext>();
  if (interceptor_) {
    grpc::Status added = interceptor_(*context, CallInfo{method.service, method.rpc});
    if (!added.ok()) {
      CallStatus refused(std::move(added));
      refused.is_unsent = true;
      return tl::unexpected(std::move(refused));
    }
  }
  return context;
}

CallResult<std::string> GrpcStub::call_unary(const Method& method,
                                             const google::protobuf::Message& request) {
  auto context = make_context(method);
  if (!context) return tl::unexpected(std::move(context.error()));
  const grpc::internal::RpcMethod rpc(method.path, grpc::internal::RpcMethod::NORMAL_RPC);
  const grpc::ByteBuffer sent = to_byte_buffer(request);
  grpc::ByteBuffer answer;
  grpc::Status status = grpc::internal::BlockingUnaryCall<grpc::ByteBuffer, grpc::ByteBuffer>(
      channel_.get(), rpc, context->get(), sent, &answer);
  if (!status.ok()) {
    // gRPC keeps a message that came before the status in the answer buffer: the status then
    // ended an answer, whatever the order of its frames.
    CallStatus failed =
        to_call_status(status, is_trailers_only(**context) && !answer.Valid(), sent.Length());
    failed.is_unsent = !was_carried(**context);
    // The call asked for the answer headers: a byte buffer, the only request, always encodes.
    failed.response_metadata = response_metadata(**context);
    return tl::unexpected(std::move(failed));
  }
  return read_answer(answer);
}

CallResult<GrpcStub::OpenStream> GrpcStub::open_stream(const Method& method,
                                                       const google::protobuf::Message& request) {
  auto context = make_context(method);
  if (!context) return tl::unexpected(std::move(context.error()));
  const grpc::internal::RpcMethod rpc(method.path, grpc::internal::RpcMethod::SERVER_STREAMING);
  grpc::ByteBuffer sent = to_byte_buffer(request);
  const std::size_t size = sent.Length();
  auto call = std::make_unique<ReactorCall>(std::move(*context), std::move(sent));
  call->start(*channel_, rpc);
  return OpenStream{std::move(call), size};
}

}  // namespace qel::protos
