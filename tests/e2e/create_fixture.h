#pragma once

// The create commands end to end: the built qel, signing with a key of its own, against the
// test ledger on loopback; what it prints, its status, and what the ledger recorded.

#include <gtest/gtest.h>

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "protos/src/codec.h"
#include "sdk/api.pb.h"
#include "sdk/transaction/transaction.pb.h"
#include "tests/e2e/qel_run.h"
#include "tests/ledger/test_ledger.h"

namespace qel::test_support {

// A ledger with a root account issuing USD and two leaves below it, alice holding 100 and bob
// nothing; qel runs in a sandbox holding its key file "key.der". Each test runs once per
// transport (see QEL_OVER_BOTH_TRANSPORTS).
class CreateE2e : public ::testing::TestWithParam<Transport> {
 protected:
  CreateE2e();

  // The global options that reach the ledger with the key over the test's transport, then
  // `args`.
  std::vector<std::string> with_ledger(std::vector<std::string> args) const;
  // Runs qel against the ledger; over HTTP a successful run must have reached the HTTP face.
  ChildResult qel(std::vector<std::string> args) const;
  // Runs each case against the ledger, checking its output, error lines and status, and that a
  // failing case sent nothing (for refusals that come before the ledger).
  void expect_runs(std::span<const QelCase> cases) const;
  // Runs each case with the ledger's options, where every run, a successful one included, ends
  // before anything reaches the ledger; checks its output, error lines and status.
  void expect_runs_sending_nothing(std::span<const QelCase> cases) const;
  // Runs each refused command line with the ledger's options and checks its first error line;
  // nothing reaches the ledger.
  void expect_usage_errors(std::span<const UsageCase> cases) const;
  // The number of transactions the ledger has recorded.
  std::size_t transaction_count() const;
  // The payload of the last recorded transaction.
  sdk::transaction::TransactionRequestPayload last_payload() const;
  // The last recorded transaction's answer.
  sdk::transaction::TransactionResponse last_response() const;
  // The document of the last transaction's one insert.
  template <class Document>
  Document last_document() const {
    const auto operations = last_payload().data().document_operations().operations();
    EXPECT_EQ(operations.size(), 1);
    if (operations.empty()) return {};
    return protos::decode<Document>(operations[0].insert_document().document())
        .value_or(Document());
  }
  // The balance of a leaf, as the ledger holds it.
  std::uint64_t balance(const std::string& account) const;

  TestLedger ledger;
  QelSandbox sandbox;
  std::string signer_key;                    // the public key of "key.der"
  std::string root, alice, bob;              // account ids, 16 bytes each
  std::string root_hex, alice_hex, bob_hex;  // the same in their text form
};

// Lower-case hex of bytes.
std::string hex_of(std::string_view bytes);
// 16 bytes as a hyphenated lower-case UUID.
std::string uuid_of(std::string_view bytes);

// "grpc" or "http", the suffix of each test's name.
std::string transport_name(const ::testing::TestParamInfo<Transport>& info);

// Runs the tests of a fixture derived from CreateE2e over gRPC and over HTTP.
#define QEL_OVER_BOTH_TRANSPORTS(Fixture)                                             \
  INSTANTIATE_TEST_SUITE_P(Transports, Fixture,                                       \
                           ::testing::Values(::qel::test_support::Transport::grpc,         \
                                             ::qel::test_support::Transport::http),        \
                           ::qel::test_support::transport_name)

}  // namespace qel::test_support
