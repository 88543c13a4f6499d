#pragma once

// The gRPC client against the test ledger over a real loopback connection: a ledger, signers
// of each scheme, clients for them, and what the ledger saw of each call.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "protos/src/grpc_stub.h"
#include "sdk/api.pb.h"
#include "sdk/src/grpc/grpc_client.h"
#include "signing/src/dyn_signer.h"
#include "tests/ledger/test_ledger.h"

namespace qel {

// New signers of each scheme.
signing::DynSignerWrapper ed25519_signer();
signing::DynSignerWrapper ed25519_ph_signer();
signing::DynSignerWrapper p256_signer();

// The envelope a call carried; fails the test when its bytes are no envelope.
sdk::RequestEnvelope envelope_of(const test_support::GrpcCall& call);
// Whether the envelope's signature covers its payload under its own key and scheme.
bool is_verified(const sdk::RequestEnvelope& envelope);
// The "authorization" entries a call carried, in order.
std::vector<std::string> authorization_of(const test_support::GrpcCall& call);

class LedgerFixture : public ::testing::Test {
 protected:
  explicit LedgerFixture(test_support::TestLedgerOptions options = {});

  // The ledger's endpoint description, plaintext, with the default keep-alive settings.
  GrpcEndpoint endpoint() const;
  // A client of the ledger without a token task.
  std::shared_ptr<GrpcClient> connect(std::optional<signing::DynSignerWrapper> signer,
                                      std::optional<std::string> token = std::nullopt) const;
  // Creates an account with instrument "USD" (2 decimals) directly in the ledger; its id.
  std::string seed_account(const std::string& parent_id, bool issuance);
  // Stores documents directly in the ledger.
  void seed_documents(const sdk::DocumentOperations& operations);
  // The calls of `method` the ledger received, in order.
  std::vector<test_support::GrpcCall> calls_of(const protos::Method& method) const;

  test_support::TestLedger ledger;
  signing::DynSignerWrapper signer = ed25519_signer();
  std::shared_ptr<GrpcClient> client;
};

}  // namespace qel
