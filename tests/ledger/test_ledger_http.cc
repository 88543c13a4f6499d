// The test ledger's HTTP and WebSocket face: each request is turned into the call of the rpc
// it stands for, so that it is recorded, faulted and served exactly as over gRPC, and the
// answer is turned back: a message is the reply body, a refusal a status with its text.

#include <map>
#include <string_view>
#include <thread>

#include <nlohmann/json.hpp>

#include "codecs/src/base64.h"
#include "codecs/src/hex.h"
#include "protos/src/service_methods.h"
#include "codecs/src/percent.h"
#include "tests/ledger/test_ledger.h"

namespace qel::test_support {
namespace {

// Each prefix is matched against the whole request target. What follows k_api is looked up whole
// in resources(), so anything after the resource name, such as a query string, leaves it unknown
// and answers 404.
constexpr std::string_view k_api = "/ledger/api/v1/";
constexpr std::string_view k_observe = "/ledger/ws/observe/";
constexpr std::string_view k_images = "/images/";
// Everything after this prefix is taken, undecoded, as the transaction id. It is compared as
// decimal text with the ids in signer_keys.
constexpr std::string_view k_explorer = "/block-explorer/api/v2/transactions?filter[id]=";

// How one resource of the ledger API is reached and which rpc serves it.
struct Resource {
  std::string_view method;  // "GET" or "POST"
  bool signed_body;         // a GET carrying an envelope (and its content-length)
  // Refers to the rpc's method object rather than copying it. Its path names the call that is
  // recorded, the fault that is taken and the rpc that serves it.
  const protos::Method& rpc;
};

// Built once on first use, as a function-local static. Keys are the target text after k_api.
// Signed reads must send a content-length that matches their body; the two POSTs and the two
// unsigned GETs need not.
const std::map<std::string_view, Resource>& resources() {
  static const std::map<std::string_view, Resource> table = {
      {"action", {"GET", true, protos::k_query_get_action}},
      {"actions", {"GET", true, protos::k_query_list_actions}},
      {"bank", {"GET", true, protos::k_query_get_bank}},
      {"banks", {"GET", true, protos::k_query_list_banks}},
      {"role", {"GET", true, protos::k_query_get_role}},
      {"roles", {"GET", true, protos::k_query_list_roles}},
      {"role-binding", {"GET", true, protos::k_query_get_role_binding}},
      {"role-bindings", {"GET", true, protos::k_query_list_role_bindings}},
      {"account-set", {"GET", true, protos::k_query_get_account_set}},
      {"account-sets", {"GET", true, protos::k_query_list_account_sets}},
      {"account-metadata", {"GET", true, protos::k_query_get_account_metadata}},
      {"accounts-metadata", {"GET", true, protos::k_query_list_account_metadata}},
      {"indexed-account", {"GET", true, protos::k_query_get_indexed_account}},
      {"account-info", {"GET", true, protos::k_query_get_account_info}},
      {"transactions", {"GET", true, protos::k_query_list_transactions}},
      {"group-transactions", {"GET", true, protos::k_query_group_transactions}},
      {"transfer", {"GET", true, protos::k_query_get_transfer}},
      {"transfers", {"GET", true, protos::k_query_list_transfers}},
      {"transaction", {"POST", false, protos::k_tx_create_transaction}},
      {"bulk-transactions", {"POST", false, protos::k_tx_bulk_create_transactions}},
      {"offline-key", {"GET", false, protos::k_query_get_offline_key}},
      {"chain-info", {"GET", false, protos::k_query_get_chain_info}},
  };
  return table;
}

// Any topic not listed gives nullptr, and serve_observation then closes the connection without
// reading from it.
const protos::Method* observation_rpc(std::string_view topic) {
  if (topic == "/accounts") return &protos::k_query_observe_accounts;
  if (topic == "/transfers") return &protos::k_query_observe_transfers;
  if (topic == "/actions") return &protos::k_query_observe_actions;
  if (topic == "/resources") return &protos::k_query_observe_resources;
  if (topic == "/metrics") return &protos::k_query_observe_metrics;
  return nullptr;
}

// Codes not listed here, such as FAILED_PRECONDITION or DEADLINE_EXCEEDED, fall to 500. Only
// refusals are passed in, so OK never reaches the switch.
int http_status_of(grpc::StatusCode code) {
  switch (code) {
    case grpc::StatusCode::INVALID_ARGUMENT: return 400;
    case grpc::StatusCode::UNAUTHENTICATED: return 401;
    case grpc::StatusCode::PERMISSION_DENIED: return 403;
    case grpc::StatusCode::NOT_FOUND: return 404;
    case grpc::StatusCode::ALREADY_EXISTS: return 409;
    case grpc::StatusCode::RESOURCE_EXHAUSTED: return 413;
    case grpc::StatusCode::UNIMPLEMENTED: return 501;
    case grpc::StatusCode::UNAVAILABLE: return 503;
    default: return 500;
  }
}

// The headers as the gRPC face would see them as metadata (an authorization header counts).
std::multimap<std::string, std::string> metadata_of(const HttpRequest& request) {
  // Each header becomes one metadata entry, and the multimap keeps repeated names side by side.
  return {request.headers.begin(), request.headers.end()};
}

// The `index`th message of `reply` whole, its filler included: HTTP and WebSocket bodies are
// sent from one string.
std::string whole_message(const GrpcReply& reply, std::size_t index) {
  // Filler is appended to the last message only. With three messages and a filler of 4, message 2
  // gets "xxxx" and messages 0 and 1 are sent as they are. `index` must be below messages.size().
  std::string message = reply.messages[index];
  if (index + 1 == reply.messages.size()) message.append(reply.filler, 'x');
  return message;
}

HttpReply text_reply(int status, std::string text) {
  return HttpReply{.status = status, .body = std::move(text), .content_type = "text/plain"};
}

// Drops the connection once the client has read what was sent: its answer to a ping comes
// after the messages before it, which a reset could otherwise discard unread.
void drop(WsPeer& peer) {
  // If the ping cannot be sent, the connection is reset at once. Otherwise the wait for the pong
  // is bounded, so a silent client cannot hold the drop.
  if (peer.ping("bye")) peer.wait_for_pong(2000);
  peer.reset();
}

}  // namespace

// An empty string means no HTTP server is running. The trailing slash lets resource paths be
// appended directly.
std::string TestLedger::http_address() const {
  if (!http_server_) return "";
  return http_server_->address() + "/";
}

// The scheme follows the http_tls option, and the host is always the loopback address with the
// server's port.
std::string TestLedger::ws_address() const {
  if (!http_server_) return "";
  return std::string(options_.http_tls ? "wss" : "ws") + "://127.0.0.1:" +
         std::to_string(http_server_->port()) + "/";
}

std::string TestLedger::http_authority() const {
  if (!http_server_) return "";
  return "127.0.0.1:" + std::to_string(http_server_->port());
}

// Returns a copy taken under calls_mutex_, so a test can read it while requests keep arriving.
std::vector<HttpRequest> TestLedger::http_requests() const {
  std::lock_guard lock(calls_mutex_);
  return http_requests_;
}

// Copied under mutex_, the same lock serve_image holds while storing and reading images.
std::map<std::string, std::string> TestLedger::images() const {
  std::lock_guard lock(mutex_);
  return images_;
}

HttpReply TestLedger::serve_http(const HttpRequest& request) {
  {
    std::lock_guard lock(calls_mutex_);
    // Every request is recorded first, including those later answered with 404, 405 or 411 or with
    // a fault.
    http_requests_.push_back(request);
  }
  const std::string_view target = request.target;
  if (target.starts_with(k_images)) return serve_image(request, target.substr(k_images.size()));
  if (target.starts_with(k_explorer)) return serve_explorer(request);
  if (!target.starts_with(k_api)) return text_reply(404, "no such resource");
  const auto found = resources().find(target.substr(k_api.size()));
  if (found == resources().end()) return text_reply(404, "no such resource");
  const Resource& resource = found->second;
  // The method must match exactly. A POST to a GET resource, or any other method, is answered 405
  // before any rpc runs.
  if (request.method != resource.method) return text_reply(405, "method not allowed");
  // The header must equal the body size written in decimal: a 37-byte envelope needs
  // content-length "37". A missing or different value is answered 411.
  if (resource.signed_body &&
      request.header("content-length") != std::to_string(request.body.size())) {
    return text_reply(411, "a signed read carries its content-length");
  }

  // The call is built before the fault check, so a fault of another kind can still record and
  // serve it.
  GrpcCall call{.method = std::string(resource.rpc.path),
                .request = request.body,
                .metadata = metadata_of(request)};
  // take_http takes a scripted fault for this rpc path. An Http fault answers with its canned
  // reply and neither records nor serves the call. Any other kind runs the call for its effects
  // but still answers with fault->http.
  if (auto fault = faults_.take_http(resource.rpc.path)) {
    if (fault->kind == Fault::Kind::Http) return std::move(fault->http);
    // Recorded and served as handle() would, without taking the next scripted fault.
    {
      std::lock_guard lock(calls_mutex_);
      calls_.push_back(call);
    }
    serve(call);
    return std::move(fault->http);
  }
  // handle() records the call and applies any scripted gRPC fault. wait_before_answering then
  // holds the answer for as long as the reply asks.
  GrpcReply reply = handle(call);
  wait_before_answering(reply);
  if (!reply.status.ok()) {
    return text_reply(http_status_of(reply.status.error_code()), reply.status.error_message());
  }
  // Only the first message becomes the body; further messages are not sent. With no message the
  // answer is 200 with an empty body.
  return HttpReply{.status = 200,
                   .body = reply.messages.empty() ? "" : whole_message(reply, 0),
                   .content_type = "application/x-protobuf"};
}

void TestLedger::serve_observation(const HttpRequest& upgrade, WsPeer& peer) {
  {
    std::lock_guard lock(calls_mutex_);
    // The upgrade request is recorded as an HTTP request too, before the topic is checked.
    http_requests_.push_back(upgrade);
  }
  const std::string_view target = upgrade.target;
  const protos::Method* rpc =
      target.starts_with(k_observe) ? observation_rpc(target.substr(k_observe.size())) : nullptr;
  if (rpc == nullptr) return peer.close();
  // The client's first frame is the signed envelope. If none is read, the rpc is never called.
  auto envelope = peer.read();
  if (!envelope) return;
  GrpcReply reply = handle(GrpcCall{
      .method = std::string(rpc->path), .request = *envelope, .metadata = metadata_of(upgrade)});
  wait_before_answering(reply);
  // Stops at the first failed write, leaving the connection to the peer as it is.
  for (std::size_t i = 0; i < reply.messages.size(); ++i) {
    if (!peer.write_binary(whole_message(reply, i))) return;
  }
  // A refusal, or the end of the observation, closes the connection properly; an observation
  // that fails later drops it, as a broken connection would.
  if (reply.stream) {
    // Captures the stream by value. Cancelling it on server stop makes next() return, so the loop
    // below cannot block shutdown.
    peer.on_server_stop([stream = reply.stream] { stream->cancel(); });
    for (;;) {
      auto next = reply.stream->next();
      const auto* message = std::get_if<std::string>(&next);
      // A failed status drops the connection. An OK end, or a write that fails, leaves the loop
      // and closes the connection normally.
      if (message == nullptr && !std::get<grpc::Status>(next).ok()) return drop(peer);
      if (message == nullptr || !peer.write_binary(*message)) break;
    }
  }
  peer.close();
}

HttpReply TestLedger::serve_image(const HttpRequest& request, std::string_view name) {
  // Image faults are honoured before the method is checked. An Http fault returns its canned
  // reply, and any other fault answers with its status mapped to HTTP.
  if (auto fault = faults_.take(k_image_faults)) {
    if (fault->kind == Fault::Kind::Http) return std::move(fault->http);
    return text_reply(http_status_of(fault->status.error_code()), fault->status.error_message());
  }
  // The key is the percent-decoded name, so "a%20b" and "a b" name the same image.
  const std::string key = percent_decode(name);
  std::lock_guard lock(mutex_);
  if (request.method == "PUT") {
    // PUT replaces any image stored under the key and answers 200 with an empty body.
    images_[key] = request.body;
    return text_reply(200, "");
  }
  if (request.method != "GET") return text_reply(405, "method not allowed");
  const auto found = images_.find(key);
  if (found == images_.end()) return text_reply(404, "no such image");
  // Served as image/png whatever bytes were stored.
  return HttpReply{.status = 200, .body = found->second, .content_type = "image/png"};
}

HttpReply TestLedger::serve_explorer(const HttpRequest& request) {
  if (auto fault = faults_.take(k_explorer_faults)) {
    switch (fault->kind) {
      // A Delay fault sleeps and then breaks out, so the normal answer follows. The other kinds
      // answer at once with empty data, truncated JSON, a canned reply or a mapped status.
      case Fault::Kind::OkWithoutMessage: return HttpReply{.status = 200, .body = R"({"data":[]})"};
      case Fault::Kind::UndecodableAnswer: return HttpReply{.status = 200, .body = "{\"data\":"};
      case Fault::Kind::Delay: std::this_thread::sleep_for(fault->delay); break;
      case Fault::Kind::Http: return std::move(fault->http);
      default:
        return text_reply(http_status_of(fault->status.error_code()), fault->status.error_message());
    }
  }
  const std::string id(std::string_view(request.target).substr(k_explorer.size()));
  nlohmann::json data = nlohmann::json::array();
  std::lock_guard lock(mutex_);
  // An id with no match gives 200 and {"data":[]}. Because matching is by decimal text, "05" does
  // not match transaction 5.
  for (const auto& [tx_id, key] : state_.signer_keys) {
    if (std::to_string(tx_id) != id) continue;
    data.push_back({{"id", id},
                    {"type", "transaction"},
                    {"attributes", {{"signer_public_key", encode_base64(key)}}}});
  }
  // No content type is set on this reply.
  return HttpReply{.status = 200, .body = nlohmann::json{{"data", data}}.dump()};
}

}  // namespace qel::test_support
