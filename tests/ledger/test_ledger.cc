/*
 * Assembles the in-memory ledger behind a gRPC test server and an optional HTTP test server, and
 * dispatches every gRPC call. The constructor fills the state from the options, derives the
 * offline signing key and registers every route. Only then does it start the servers, whose
 * handlers call back into this object. Each gRPC call passes through handle, which records it and
 * applies any scripted fault; unless the fault replaces the answer, serve then checks the token
 * and routes the call. state_ is touched only under mutex_, and the call log has its own
 * calls_mutex_.
 */
#include "tests/ledger/test_ledger.h"

#include <sodium.h>

#include "protos/src/service_methods.h"
#include "tests/ledger/accounts.h"
#include "tests/ledger/directory.h"
#include "tests/ledger/document_queries.h"
#include "tests/ledger/observations.h"
#include "tests/ledger/queries.h"
#include "tests/ledger/transactions.h"

namespace qel::test_support {
namespace {

using ledger::decode_request;

// The default timestamp source, used only when the options give no clock.
std::uint64_t wall_clock_micros() {
  return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(
                                        std::chrono::system_clock::now().time_since_epoch())
                                        .count());
}

// The ledger's refusal of a call comes in place of the answer (trailers-only), as a gRPC
// server's handler that ends with a status before sending anything answers.
GrpcReply refusal(grpc::Status status) {
  GrpcReply reply;
  reply.status = std::move(status);
  reply.trailers_only = true;
  return reply;
}

GrpcReply answer(ledger::Answer<std::string> bytes) {
  // A failed route answer becomes a trailers-only refusal; a successful one becomes a reply that
  // carries exactly one message.
  if (!bytes) return refusal(std::move(bytes.error()));
  GrpcReply reply;
  reply.messages.push_back(std::move(*bytes));
  return reply;
}

}  // namespace

std::function<std::uint64_t()> stepping_clock(std::uint64_t start_micros) {
  // The counter and its mutex live in shared pointers, so every copy of the returned function
  // steps the same counter; for example a start of 5'000'000 yields 5'000'000, then 6'000'000,
  // then 7'000'000.
  auto next = std::make_shared<std::uint64_t>(start_micros);
  auto mutex = std::make_shared<std::mutex>();
  return [next, mutex] {
    std::lock_guard lock(*mutex);
    const std::uint64_t now = *next;
    *next += 1'000'000;
    return now;
  };
}

TestLedger::TestLedger(TestLedgerOptions options) : options_(std::move(options)) {
  // libsodium must be initialised before crypto_sign_seed_keypair is called; if that fails, the
  // process aborts.
  if (sodium_init() < 0) std::abort();
  state_.replay_protection = options_.replay_protection;
  state_.now_micros = options_.clock ? options_.clock : wall_clock_micros;
  state_.stream_lifetime = options_.stream_lifetime;
  state_.directory.object_base_url = options_.object_base_url;
  if (options_.standard_collections) state_.documents.add_standard_collections();

  std::string seed = options_.offline_key_seed;
  // A seed shorter than crypto_sign_SEEDBYTES is padded with zero bytes and a longer one is cut,
  // so any string yields a key.
  seed.resize(crypto_sign_SEEDBYTES, '\0');
  state_.offline_public_key.resize(crypto_sign_PUBLICKEYBYTES);
  state_.offline_secret_key.resize(crypto_sign_SECRETKEYBYTES);
  crypto_sign_seed_keypair(reinterpret_cast<unsigned char*>(state_.offline_public_key.data()),
                           reinterpret_cast<unsigned char*>(state_.offline_secret_key.data()),
                           reinterpret_cast<const unsigned char*>(seed.data()));

  // Routes are registered before the server is built, because their paths go into its method list
  // just below.
  ledger::add_ledger_queries(routes_);
  ledger::add_document_queries(routes_);
  ledger::add_observations(routes_);
  ledger::add_directory(routes_);
  // Every method the ledger serves takes the server's quick road.
  std::vector<std::string> methods{std::string(protos::k_tx_create_transaction.path),
                                   std::string(protos::k_tx_bulk_create_transactions.path)};
  for (const auto& [path, route] : routes_.unary) methods.push_back(path);
  for (const auto& [path, route] : routes_.streams) methods.push_back(path);
  // The handler captures this; the destructor stops both servers first, so no call reaches a
  // ledger that is being destroyed.
  server_ = std::make_unique<GrpcTestServer>([this](const GrpcCall& call) { return handle(call); },
                                             options_.port, options_.tls, std::move(methods),
                                             options_.connection_age);
  if (options_.http_port) {
    HttpTestServerOptions http;
    http.port = *options_.http_port;
    http.tls = options_.http_tls;
    http.ws_handler = [this](const HttpRequest& upgrade, WsPeer& peer) {
      serve_observation(upgrade, peer);
    };
    http_server_ = std::make_unique<HttpTestServer>(
        [this](const HttpRequest& request) {
          HttpReply reply = serve_http(request);
          // Only an answer that would keep the connection takes the scripted HTTP after-answer
          // fault; an answer already set otherwise keeps its setting.
          if (reply.after_answer == HttpReply::AfterAnswer::Keep) {
            reply.after_answer = faults_.http_after_answer();
          }
          return reply;
        },
        std::move(http));
  }
}

TestLedger::~TestLedger() {
  // The HTTP server is stopped before the gRPC one, and both stop before the state they call into
  // is destroyed.
  http_server_.reset();
  server_.reset();
}

bool TestLedger::is_listening() const {
  // Without the HTTP face, only the gRPC server counts.
  return server_->is_listening() && (!http_server_ || http_server_->is_listening());
}

std::string TestLedger::address() const { return server_->address(); }

int TestLedger::port() const { return server_->port(); }

std::shared_ptr<grpc::Channel> TestLedger::channel() const { return server_->channel(); }

FaultScript& TestLedger::faults() { return faults_; }

std::vector<GrpcCall> TestLedger::calls() const {
  // Returns a copy, so the caller can read it while calls keep arriving.
  std::lock_guard lock(calls_mutex_);
  return calls_;
}

protos::Result<std::string, sdk::transaction::TransactionError> TestLedger::seed_account(
    const sdk::transaction::CreateLedgerAccount& request) {
  std::lock_guard lock(mutex_);
  return ledger::create_ledger_account(state_, request);
}

bool TestLedger::seed_balance(std::string_view account_id, std::uint64_t balance) {
  std::lock_guard lock(mutex_);
  ledger::Account* account = state_.find_account(account_id);
  if (account == nullptr) return false;
  (account->is_issuance() ? account->issued_balance : account->balance) = balance;
  return true;
}

ledger::Outcome TestLedger::seed_documents(const sdk::DocumentOperations& operations) {
  std::lock_guard lock(mutex_);
  return state_.documents.apply(operations);
}

void TestLedger::seed_directory_ledger(directory::Ledger ledger) {
  std::lock_guard lock(mutex_);
  state_.directory.ledgers.push_back(std::move(ledger));
}

void TestLedger::seed_alias(directory::Alias alias) {
  std::lock_guard lock(mutex_);
  const std::string handle = alias.handle();
  state_.directory.aliases[handle] = std::move(alias);
}

std::string TestLedger::seed_object() {
  std::lock_guard lock(mutex_);
  // Runs the directory's create-object-URL route directly with an empty request, without token
  // checks, faults or call recording; that route must succeed on an empty request, since its
  // answer and the decoded record are dereferenced unchecked.
  auto urls = routes_.unary.at(protos::k_directory_create_object_url.path)(state_, "");
  return protos::decode<directory::ObjectUrlResponse>(*urls)->object_id();
}

void TestLedger::seed_image(std::string name, std::string bytes) {
  std::lock_guard lock(mutex_);
  images_[std::move(name)] = std::move(bytes);
}

void TestLedger::end_observations(const grpc::Status& status) {
  std::lock_guard lock(mutex_);
  state_.subscriptions.end_all(status);
}

std::size_t TestLedger::open_observations() const {
  std::lock_guard lock(mutex_);
  return state_.subscriptions.open_count();
}

std::optional<sdk::transaction::IndexedAccount> TestLedger::indexed_account(std::string_view account_id) const {
  std::lock_guard lock(mutex_);
  auto found = state_.accounts.find(std::string(account_id));
  if (found == state_.accounts.end()) return std::nullopt;
  return ledger::to_indexed_account(found->second);
}

std::vector<sdk::FinalizedTransaction> TestLedger::transactions() const {
  std::lock_guard lock(mutex_);
  return state_.log;
}

sdk::TransactionMetrics TestLedger::metrics() const {
  std::lock_guard lock(mutex_);
  return state_.metrics;
}

std::string TestLedger::offline_public_key() const {
  std::lock_guard lock(mutex_);
  return state_.offline_public_key;
}

GrpcReply TestLedger::handle(const GrpcCall& call) {
  {
    std::lock_guard lock(calls_mutex_);
    calls_.push_back(call);
  }
  // At most one scripted fault is taken per call, matched by method path.
  std::optional<Fault> fault = faults_.take(call.method);
  // Delay, Held, Padded and Metadata faults shape a served answer; any other kind replaces the
  // answer without serving it, so the state is not touched.
  if (fault && fault->kind != Fault::Kind::Delay && fault->kind != Fault::Kind::Held &&
      fault->kind != Fault::Kind::Padded && fault->kind != Fault::Kind::Metadata) {
    return reply_for(*fault);
  }
  GrpcReply reply = serve(call);
  if (fault && fault->kind == Fault::Kind::Delay) reply.delay = fault->delay;
  if (fault && fault->kind == Fault::Kind::Padded && reply.status.ok() &&
      !reply.messages.empty()) {
    // Padding applies only to a successful answer that has a message, and reshapes its last
    // message.
    PaddedAnswer padded = padded_head(std::move(reply.messages.back()), fault->padded_size);
    reply.messages.back() = std::move(padded.head);
    reply.filler = padded.filler;
  }
  if (fault && fault->kind == Fault::Kind::Metadata) {
    auto& metadata = fault->metadata_place == Fault::Place::Headers ? reply.initial_metadata
                                                                    : reply.trailing_metadata;
    // For example, a metadata_size of 3 adds "x-filler: xxx" to the headers or the trailers.
    metadata.emplace("x-filler", std::string(fault->metadata_size, 'x'));
  }
  if (fault && fault->gate) {
    // The hold yields OK when the gate passes, and DEADLINE_EXCEEDED otherwise.
    reply.hold = [gate = fault->gate] {
      if (gate->pass()) return grpc::Status::OK;
      return grpc::Status(grpc::StatusCode::DEADLINE_EXCEEDED, "held past the gate's bound");
    };
  }
  return reply;
}

GrpcReply TestLedger::serve(const GrpcCall& call) {
  // The token check comes before routing, so an unknown method sent without a token is refused as
  // UNAUTHENTICATED, not UNIMPLEMENTED.
  if (auto refused = check_bearer_token(call)) return refusal(std::move(*refused));
  // Transaction methods are matched first, and each takes the lock itself after decoding and
  // checking its request.
  if (call.method == protos::k_tx_create_transaction.path) return create_transaction(call);
  if (call.method == protos::k_tx_bulk_create_transactions.path) return bulk_create_transactions(call);
  if (auto route = routes_.unary.find(call.method); route != routes_.unary.end()) {
    // Routes run under mutex_, so queries and seeding touch state_ one at a time.
    std::lock_guard lock(mutex_);
    return answer(route->second(state_, call.request));
  }
  if (auto route = routes_.streams.find(call.method); route != routes_.streams.end()) {
    std::lock_guard lock(mutex_);
    auto stream = route->second(state_, call.request);
    // A stream route's refusal is also sent trailers-only; on success, the stream is handed to the
    // server to drain.
    if (!stream) return refusal(std::move(stream.error()));
    GrpcReply reply;
    reply.stream = std::move(*stream);
    return reply;
  }
  return refusal(grpc::Status(grpc::StatusCode::UNIMPLEMENTED, "unknown method " + call.method));
}

GrpcReply TestLedger::create_transaction(const GrpcCall& call) {
  auto envelope = decode_request<sdk::RequestEnvelope>(call.request);
  if (!envelope) return refusal(std::move(envelope.error()));
  // Decoding and the document-operation limit are checked before the lock is taken, so a refused
  // call never waits on the state.
  if (auto refused = check_document_operations(*envelope)) return refusal(std::move(*refused));
  std::lock_guard lock(mutex_);
  return answer(protos::encode(ledger::submit_transaction(state_, *envelope)));
}

GrpcReply TestLedger::bulk_create_transactions(const GrpcCall& call) {
  auto bulk = decode_request<sdk::BulkTransactions>(call.request);
  if (!bulk) return refusal(std::move(bulk.error()));
  // Every envelope is checked before any is submitted, so one envelope over the limit refuses the
  // whole batch and nothing is applied.
  for (const auto& envelope : bulk->transactions()) {
    if (auto refused = check_document_operations(envelope)) return refusal(std::move(*refused));
  }
  std::lock_guard lock(mutex_);
  sdk::BulkTransactionsResponse answer_record;
  // All envelopes are submitted under one lock, in request order, and each adds its own entry to
  // responses.
  for (const auto& envelope : bulk->transactions()) {
    *answer_record.add_responses() = ledger::submit_transaction(state_, envelope);
  }
  return answer(protos::encode(answer_record));
}

std::optional<grpc::Status> TestLedger::check_bearer_token(const GrpcCall& call) const {
  // The object lookup is the one call that clients send without any token.
  if (!options_.bearer_token || call.method == protos::k_directory_get_object_url.path) return std::nullopt;
  auto sent = call.metadata.find("authorization");
  // The comparison is exact: token "abc" requires the value "Bearer abc", so any other scheme
  // spelling or spacing is refused.
  if (sent != call.metadata.end() && sent->second == "Bearer " + *options_.bearer_token) return std::nullopt;
  return grpc::Status(grpc::StatusCode::UNAUTHENTICATED, "missing or wrong bearer token");
}

std::optional<grpc::Status> TestLedger::check_document_operations(const sdk::RequestEnvelope& envelope) const {
  const auto limit = faults_.document_operation_limit();
  // No scripted limit means no check, and a count equal to the limit passes.
  if (!limit || ledger::document_operation_count(envelope) <= *limit) return std::nullopt;
  return grpc::Status(grpc::StatusCode::RESOURCE_EXHAUSTED, "too many document operations in one transaction");
}

}  // namespace qel::test_support
