#pragma once

// The test ledger: a real gRPC server of our own on 127.0.0.1 that serves qel.sdk.QelTxService,
// qel.sdk.QelQueryService and qel.directory.DirectoryService over state kept in memory. It
// verifies the signature of every envelope it receives and behaves like a small ledger:
// accounts, transfers, documents, queries and observation streams. Tests seed state directly,
// script faults per call and read back what the ledger saw.
//
// With an HTTP port it also has an HTTP and WebSocket face over the same state: the ledger API
// under "/ledger/api/v1/<resource>" (signed reads as GETs carrying the envelope, transactions as
// POSTs), observations under "/ledger/ws/observe/<topic>" (the envelope as the first message),
// an image store under "/images/<name>" and the block explorer's transaction query. Both faces
// record their calls and apply scripted faults the same way, by rpc path.

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "directory/api.pb.h"
#include "sdk/api.pb.h"
#include "tests/ledger/fault_script.h"
#include "tests/ledger/ledger_state.h"
#include "tests/ledger/routes.h"
#include "tests/support/grpc_test_server.h"
#include "tests/support/http_test_server.h"

namespace qel::test_support {

// The name under which faults of the image store are scripted: a status answers with its HTTP
// status and text, and the image is not stored.
inline constexpr std::string_view k_image_faults = "/images/";

// The name under which faults of the block explorer's transaction query are scripted: a status
// answers with its HTTP status and text, `ok_without_message` with no transactions,
// `undecodable_answer` with a body cut short.
inline constexpr std::string_view k_explorer_faults = "/block-explorer/api/v2/transactions";

struct TestLedgerOptions {
  int port = 0;                       // 0: the system picks one
  bool standard_collections = true;   // the seven collections that clients know exist at start
  bool replay_protection = true;      // a (signer key, nonce) pair is accepted once
  // When set, every call but GetObjectUrl must carry "authorization: Bearer <token>".
  std::optional<std::string> bearer_token{};
  // Microseconds since the epoch for transaction timestamps; the wall clock when empty.
  std::function<std::uint64_t()> clock{};
  std::chrono::milliseconds stream_lifetime{std::chrono::hours(1)};  // observations end after it
  std::string object_base_url = "http://127.0.0.1/objects/";
  std::string offline_key_seed = std::string(32, '\x07');  // Ed25519 seed of the offline key
  // The HTTP and WebSocket face on this port (0: the system picks one); absent: none.
  std::optional<int> http_port{};
  // With it, the face speaks https and wss only.
  std::optional<TlsIdentity> http_tls{};
  // When set, the ledger speaks TLS with this certificate (see tests/support/test_certificates.h).
  std::optional<GrpcServerTls> tls{};
  // When set, the gRPC face ages its connections so.
  std::optional<GrpcConnectionAge> connection_age{};
};

// A clock that reads `start_micros` first and one second more at every later reading, for
// timestamps that tests can pin.
std::function<std::uint64_t()> stepping_clock(std::uint64_t start_micros);

class TestLedger {
 public:
  explicit TestLedger(TestLedgerOptions options = {});
  ~TestLedger();
  TestLedger(const TestLedger&) = delete;
  TestLedger& operator=(const TestLedger&) = delete;

  // False when the port could not be bound.
  bool is_listening() const;
  // "127.0.0.1:PORT".
  std::string address() const;
  // The port it listens on.
  int port() const;
  // A new channel to the ledger (TLS when the ledger speaks it).
  std::shared_ptr<grpc::Channel> channel() const;

  // The HTTP face's base address, "http://127.0.0.1:PORT/" ("https://" with TLS), and the
  // WebSocket one, "ws://127.0.0.1:PORT/" ("wss://"); empty without the face.
  std::string http_address() const;
  std::string ws_address() const;
  // The HTTP face as `qel --http --server` takes it, "127.0.0.1:PORT"; empty without the face.
  std::string http_authority() const;
  // Every request the HTTP face received so far, in order of arrival (upgrades included).
  std::vector<HttpRequest> http_requests() const;
  // The images stored through the HTTP face, by name.
  std::map<std::string, std::string> images() const;

  // The faults to apply to coming calls.
  FaultScript& faults();
  // Every call received so far, in order of arrival.
  std::vector<GrpcCall> calls() const;

  // Seeding, without signatures and without recording transactions.
  // Creates an account as create_ledger_account does and yields its id.
  protos::Result<std::string, sdk::transaction::TransactionError> seed_account(
      const sdk::transaction::CreateLedgerAccount& request);
  // Sets the balance (a leaf) or the issued balance (an issuance account); false: no account.
  bool seed_balance(std::string_view account_id, std::uint64_t balance);
  // Applies document operations as a document transaction would.
  ledger::Outcome seed_documents(const sdk::DocumentOperations& operations);
  // Adds a ledger to the directory.
  void seed_directory_ledger(directory::Ledger ledger);
  // Adds or replaces the alias with that handle.
  void seed_alias(directory::Alias alias);
  // A stored object that GetObjectUrl knows; yields its id.
  std::string seed_object();
  // Stores an image as a PUT through the HTTP face would.
  void seed_image(std::string name, std::string bytes);

  // Ends every open observation once it has sent what is queued for it: with OK as at the end
  // of its lifetime, or with a failed status (over HTTP the connection is then dropped without
  // closing handshake). Observations opened later are not affected.
  void end_observations(const grpc::Status& status = grpc::Status::OK);
  // How many observations are open now: opened, and not yet ended by the ledger.
  std::size_t open_observations() const;

  // Reading the state.
  // The account as GetIndexedAccount would answer, or nothing.
  std::optional<sdk::transaction::IndexedAccount> indexed_account(std::string_view account_id) const;
  // The finalized transactions, oldest first (transaction id = position + 1).
  std::vector<sdk::FinalizedTransaction> transactions() const;
  // The counters that ObserveMetrics reports.
  sdk::TransactionMetrics metrics() const;
  // The 32-byte Ed25519 key that GetOfflineKey answers and offline tokens are signed with.
  std::string offline_public_key() const;

 private:
  // Every call: recorded, then faulted or served.
  GrpcReply handle(const GrpcCall& call);
  // Answers a call by its method path.
  GrpcReply serve(const GrpcCall& call);
  GrpcReply create_transaction(const GrpcCall& call);
  GrpcReply bulk_create_transactions(const GrpcCall& call);
  // UNAUTHENTICATED when a bearer token is required and the call lacks it.
  std::optional<grpc::Status> check_bearer_token(const GrpcCall& call) const;
  // RESOURCE_EXHAUSTED when the envelope holds more document operations than the fault allows.
  std::optional<grpc::Status> check_document_operations(const sdk::RequestEnvelope& envelope) const;
  // The HTTP face: a request, and an accepted WebSocket connection (test_ledger_http.cc).
  HttpReply serve_http(const HttpRequest& request);
  void serve_observation(const HttpRequest& upgrade, WsPeer& peer);
  HttpReply serve_image(const HttpRequest& request, std::string_view name);
  HttpReply serve_explorer(const HttpRequest& request);

  TestLedgerOptions options_;
  mutable std::mutex mutex_;  // guards state_
  ledger::LedgerState state_;
  ledger::Routes routes_;
  FaultScript faults_;
  mutable std::mutex calls_mutex_;
  std::vector<GrpcCall> calls_;
  std::vector<HttpRequest> http_requests_;  // guarded by calls_mutex_
  std::map<std::string, std::string> images_;  // guarded by mutex_
  // Last: they stop before the state they serve goes away.
  std::unique_ptr<GrpcTestServer> server_;
  std::unique_ptr<HttpTestServer> http_server_;
};

}  // namespace qel::test_support
