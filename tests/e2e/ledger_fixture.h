#pragma once

// A test ledger with its HTTP face, a sandbox holding a fixed key file for `qel`, and the
// command-line prefixes that point `qel` at the ledger over gRPC or over HTTP.

#include <cstdint>
#include <string>
#include <vector>

#include "tests/e2e/qel_run.h"
#include "tests/ledger/test_ledger.h"
#include "tests/ledger/tests/ledger_client.h"

namespace qel::test_support {

// The PKCS#8 document of the Ed25519 key whose seed is 32 bytes of 0x05, and its public key.
std::string fixed_key_pkcs8();
inline constexpr std::string_view k_fixed_public_key =
    "bnoc3Smwt4/ROvTFWY/v9O8qlxZuPKby5Pv8zYBQW/E=";

// Transaction times start at 1,700,000,000.123456 seconds and step by one second.
TestLedgerOptions ledger_options_with_http();

class LedgerSandbox {
 public:
  explicit LedgerSandbox(TestLedgerOptions options = ledger_options_with_http());

  // `args` after the options of `transport`: grpc(args) or http(args).
  std::vector<std::string> over(Transport transport, std::vector<std::string> args) const;

  // `args` after the options that reach the ledger's gRPC face with the fixed key.
  std::vector<std::string> grpc(std::vector<std::string> args) const;
  // `args` after the options that reach the ledger's HTTP face (--http) with the fixed key.
  std::vector<std::string> http(std::vector<std::string> args) const;
  // The HTTP face as "127.0.0.1:PORT", the form of --server.
  std::string http_authority() const;

  TestLedger ledger;
  LedgerClient client{ledger};  // transactions beside qel, signed by a key of its own
  QelSandbox sandbox;
};

// Seeds `count` accounts under one root, each listed under the name "wide"; false when the
// ledger refused the seeding.
bool seed_listed_accounts(TestLedger& ledger, std::size_t count);

// The bytes of a standard line of output: `out`, then for a failed run "[status N]" and its
// standard error, so that one golden file shows the whole outcome.
std::string outcome(const ChildResult& result);

}  // namespace qel::test_support
