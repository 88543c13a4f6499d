#pragma once

// A test ledger with something to find, and a scratch directory whose `qel` runs talk to it:
// a root and two leaf accounts with balances and metadata, an account set, a bank, two roles
// (one that cannot be shown), a role binding, two transfers and an action under the context id
// 0a1b, and a directory of two aliases and a ledger. The ledger serves gRPC and HTTP.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/e2e/qel_run.h"
#include "tests/ledger/test_ledger.h"

namespace qel::test_support {

class FindFixture : public ::testing::Test {
 protected:
  FindFixture();

  // `args` after the options that reach the ledger with the sandbox's key.
  std::vector<std::string> at_ledger(std::vector<std::string> args) const;
  // Runs `qel` at the ledger.
  ChildResult run(std::vector<std::string> args, const std::string& stdin_bytes = {}) const;
  // The cases, each run at the ledger.
  void expect_at_ledger(std::vector<QelCase> cases) const;
  // The requests of one rpc the ledger received, decoded from their envelopes.
  template <class Request>
  std::vector<Request> requests_of(std::string_view path) const;
  // Writes the directory token file into the sandbox's HOME.
  void write_token(const std::string& text) const;

  TestLedger ledger;
  QelSandbox sandbox;
  std::string root;   // account id bytes
  std::string leaf1;  // balance 1400 after its transfer of 100
  std::string leaf2;  // balance 100
  std::string owner;  // the owner key bytes of the seeded documents
  bool over_http = false;  // runs go to the ledger's HTTP face with --http

 private:
  // Every envelope payload of `path`, in order.
  std::vector<std::string> payloads_of(std::string_view path) const;
};

template <class Request>
std::vector<Request> FindFixture::requests_of(std::string_view path) const {
  std::vector<Request> out;
  for (const std::string& payload : payloads_of(path)) {
    Request request;
    EXPECT_TRUE(request.ParseFromString(payload));
    out.push_back(std::move(request));
  }
  return out;
}

// The 32 hex digits of an account id's bytes.
std::string hex_id(const std::string& bytes);

}  // namespace qel::test_support
