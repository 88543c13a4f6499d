#pragma once

// The shared machinery of the service stubs: one blocking unary call and one server stream over
// a channel, with requests and answers going through our own codec rather than the generated
// stubs' lenient parser.

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <google/protobuf/message.h>
#include <grpcpp/channel.h>
#include <grpcpp/client_context.h>
#include <grpcpp/support/byte_buffer.h>
#include <grpcpp/support/status.h>

#include "protos/src/call_metadata.h"
#include "protos/src/codec.h"
#include "protos/src/result.h"

namespace qel::protos {

// One rpc: its full path, and its service and rpc names as call information.
struct Method {
  const char* path;  // static text: gRPC keeps the pointer
  std::string_view service;
  std::string_view rpc;
};

// The call information an interceptor may read; it never travels.
struct CallInfo {
  std::string_view service;
  std::string_view rpc;
};

// Adds call metadata (such as a bearer token) to a call before it goes out (with
// `add_metadata`). A status other than OK refuses the call: nothing is sent, and the call ends
// with that status.
using Interceptor = std::function<grpc::Status(grpc::ClientContext&, const CallInfo&)>;

// Metadata the server sent with an answer, as (key, value) pairs in the order gRPC hands them
// over; a key ending in "-bin" holds bytes.
using ResponseMetadata = std::vector<std::pair<std::string, std::string>>;

// The gRPC status that ended a call, whether it came in place of the answer (see
// is_trailers_only; false where the call's answer headers were not asked about), whether no
// transport took the call, and the size of the request the call sent. A plain status converts
// into it.
struct CallStatus : grpc::Status {
  CallStatus(grpc::Status status, bool trailers_only = false)
      : grpc::Status(std::move(status)), is_trailers_only(trailers_only) {}
  // The status of an answer that came with status OK and that the client refused: no message,
  // or bytes that do not decode. The client made it (INTERNAL, `message`); the server had the
  // whole request.
  static CallStatus refused_answer(std::string message);

  // The status came in place of the answer headers (trailers-only), and no answer message came
  // before it: gRPC takes an answer whose DATA came before its HEADERS for trailers-only too.
  bool is_trailers_only;
  bool is_answer_refused = false;  // made by refused_answer
  // The call ended before its request went out: an interceptor refused it (see Interceptor), or
  // no transport took it, so that gRPC made the status itself (a server that cannot be reached,
  // a name that does not resolve, a TLS handshake that failed, a channel that could not be set
  // up; see was_carried). Whatever its words, a status that came over a connection is never so.
  bool is_unsent = false;
  // The request message's size as the stub encoded it (without gRPC's 5 bytes of framing): the
  // size that gRPC's "Received message larger than max (N vs. M)" names when the server refuses
  // the request. Nothing where the call sent no request.
  std::optional<std::size_t> request_size;
  // What the server sent beside the status: its answer headers' metadata, then its trailers'
  // (see response_metadata). Nothing for a status the client made before any answer came.
  ResponseMetadata response_metadata;
};

// A call's answer, or the gRPC status that ended it.
template <class T>
using CallResult = Result<T, CallStatus>;

// The fixed text of a unary answer that ended without any message.
inline constexpr std::string_view k_missing_response_message = "Missing response message.";
// The text before the channel's own error when a channel cannot take a call.
inline constexpr std::string_view k_service_not_ready_prefix = "Service was not ready: ";

// The status that ended a call (`trailers_only` as is_trailers_only says; `request_size` as
// CallStatus keeps it), with gRPC's own texts for our fixed cases turned into the ones the rest
// of the program expects: an answer without a message (a refused answer), and a channel that
// refuses every call ("Service was not ready: ").
CallStatus to_call_status(const grpc::Status& status, bool trailers_only = false,
                          std::optional<std::size_t> request_size = std::nullopt);

// The metadata of a finished call's answer headers, then of its trailers, without
// "grpc-status-details-bin", which the status carries as its details. Valid once the answer
// headers have been asked for.
ResponseMetadata response_metadata(const grpc::ClientContext& context);

// Whether the call's answer was a status alone, without answer headers (valid once the answer
// headers have been waited for).
bool is_trailers_only(grpc::ClientContext& context);

// Whether a transport took the finished call: gRPC hands a call to a connection only once the
// connection's handshake is done, and the call then holds the connection's auth context (with
// every credentials of gRPC 1.51, plaintext included: "transport_security_type", "insecure" or
// "ssl"). A call that no connection carried holds none, whatever status gRPC made for it. Its
// peer cannot tell: gRPC names the channel's target as the peer of a call whose answer headers
// it never took in, a carried one too (an answer whose DATA came first, refused for its size).
bool was_carried(grpc::ClientContext& context);

// A received answer's bytes in one piece, or a refused answer when they cannot be read.
CallResult<std::string> read_answer(const grpc::ByteBuffer& buffer);

// An answer's bytes decoded as M, or a refused answer with the decoder's text.
template <class M>
CallResult<M> decode_answer(std::string_view bytes) {
  auto record = decode<M>(bytes);
  if (!record) return tl::unexpected(CallStatus::refused_answer(record.error().to_string()));
  return std::move(*record);
}

// One server-streaming call as it is read: its answer headers (or a status in their place), each
// message when it is asked for, then the status that ended it. Dropping it cancels a call that
// is still open and waits for the call's end, so that it never outlives its owner.
class StreamCall {
 public:
  virtual ~StreamCall() = default;
  // Whether the call ended with a status in place of the answer headers and no message. The
  // call is opened once its answer has begun: its headers came, or a message came before them
  // (a server that sends DATA first gets the window for it), or the call ended.
  virtual bool is_refused() = 0;
  // The next message, or nothing once the answer holds no more.
  virtual std::optional<grpc::ByteBuffer> read() = 0;
  // The status that ended the call, once `read` has answered nothing.
  virtual grpc::Status finish() = 0;
  // What the server sent beside the status (see response_metadata), once `finish` has answered.
  virtual ResponseMetadata metadata() const = 0;
};

// A server stream of decoded answers. `next` yields each item (a record, or the status error of
// a message that does not decode or of a stream that ended badly) and nothing once it has ended.
template <class M>
class ServerStream {
 public:
  ServerStream(std::unique_ptr<StreamCall> call, std::size_t request_size)
      : call_(std::move(call)), request_size_(request_size) {}

  // The status of a call that the server refused outright (a status in place of answer
  // headers, and no message), ending the stream; nothing for a stream that was answered, even
  // one that will end badly later. Call it before the first `next`.
  std::optional<CallStatus> take_refusal() {
    if (!call_ || finished_ || !call_->is_refused()) return std::nullopt;
    finished_ = true;
    grpc::Status status = call_->finish();
    if (status.ok()) return std::nullopt;
    CallStatus refusal = to_call_status(status, true, request_size_);
    refusal.response_metadata = call_->metadata();
    return refusal;
  }

  std::optional<CallResult<M>> next() {
    if (!call_ || finished_) return std::nullopt;
    if (auto buffer = call_->read()) {
      auto bytes = read_answer(*buffer);
      if (!bytes) return tl::unexpected(std::move(bytes.error()));
      return decode_answer<M>(*bytes);
    }
    finished_ = true;
    grpc::Status status = call_->finish();
    if (status.ok()) return std::nullopt;
    CallStatus ended = to_call_status(status, false, request_size_);
    ended.response_metadata = call_->metadata();
    return tl::unexpected(std::move(ended));
  }

 private:
  std::unique_ptr<StreamCall> call_;
  std::size_t request_size_;
  bool finished_ = false;
};

// Calls over one channel; holds nothing but the channel and the interceptor.
class GrpcStub {
 public:
  GrpcStub(std::shared_ptr<grpc::ChannelInterface> channel, Interceptor interceptor = {});

  // Sends one request and returns the one answer's bytes.
  CallResult<std::string> call_unary(const Method& method, const google::protobuf::Message& request);

  // Sends one request and decodes the one answer as M.
  template <class M>
  CallResult<M> unary(const Method& method, const google::protobuf::Message& request) {
    auto bytes = call_unary(method, request);
    if (!bytes) return tl::unexpected(std::move(bytes.error()));
    return decode_answer<M>(*bytes);
  }

  // Sends one request, waits for the answer headers and returns the stream of answers.
  template <class M>
  CallResult<ServerStream<M>> server_stream(const Method& method,
                                            const google::protobuf::Message& request) {
    auto opened = open_stream(method, request);
    if (!opened) return tl::unexpected(std::move(opened.error()));
    return ServerStream<M>(std::move(opened->call), opened->request_size);
  }

 private:
  // A fresh context for one call, or the interceptor's refusal.
  CallResult<std::unique_ptr<grpc::ClientContext>> make_context(const Method& method) const;
  struct OpenStream {
    std::unique_ptr<StreamCall> call;
    std::size_t request_size;
  };
  CallResult<OpenStream> open_stream(const Method& method,
                                     const google::protobuf::Message& request);

  std::shared_ptr<grpc::ChannelInterface> channel_;
  Interceptor interceptor_;
};

}  // namespace qel::protos
