#include "protos/src/grpc_stub.h"

#include <cstddef>
#include <memory>
#include <string>

#include <grpcpp/impl/client_unary_call.h>
#include <grpcpp/impl/rpc_method.h>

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

bool is_trailers_only(grpc::ClientContext& context) {
  // A context whose call never started has no call to ask.
  return context.c_call() != nullptr && grpc_call_is_trailers_only(context.c_call());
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
    return tl::unexpected(to_call_status(status, is_trailers_only(**context), sent.Length()));
  }
  return read_answer(answer);
}

CallResult<GrpcStub::OpenStream> GrpcStub::open_stream(const Method& method,
                                                       const google::protobuf::Message& request) {
  auto context = make_context(method);
  if (!context) return tl::unexpected(std::move(context.error()));
  const grpc::internal::RpcMethod rpc(method.path, grpc::internal::RpcMethod::SERVER_STREAMING);
  const grpc::ByteBuffer sent = to_byte_buffer(request);
  std::unique_ptr<grpc::ClientReader<grpc::ByteBuffer>> reader(
      grpc::internal::ClientReaderFactory<grpc::ByteBuffer>::Create(channel_.get(), rpc,
                                                                    context->get(), sent));
  reader->WaitForInitialMetadata();
  return OpenStream{std::move(*context), std::move(reader), sent.Length()};
}

}  // namespace qel::protos
