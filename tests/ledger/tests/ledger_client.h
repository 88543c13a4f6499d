#pragma once

// A client of the test ledger for its tests: service stubs over one channel and Ed25519
// signers made directly with libsodium, so that these tests depend on no signing code of ours.

#include <cstdint>
#include <string>

#include <google/protobuf/message.h>

#include "protos/src/service_stubs.h"
#include "sdk/api.pb.h"
#include "sdk/transaction/transaction.pb.h"
#include "tests/ledger/test_ledger.h"

namespace qel::test_support {

// An Ed25519 key made from a one-byte seed, so that tests can have several distinct signers.
class TestSigner {
 public:
  explicit TestSigner(char seed = 1);

  const std::string& public_key() const { return public_key_; }
  // An envelope whose payload is `request`'s encoding, signed with this key.
  sdk::RequestEnvelope envelope(const google::protobuf::Message& request) const;

 private:
  std::string public_key_;
  std::string secret_key_;
};

class LedgerClient {
 public:
  explicit LedgerClient(const TestLedger& ledger);

  // A payload for `data` with a fresh nonce, signed by `signer`.
  sdk::RequestEnvelope transaction(sdk::transaction::TransactionData data, const TestSigner& signer,
                                   std::string context_id = {});
  // Submits `data`; the response of the call, or the status that ended it.
  protos::CallResult<sdk::transaction::TransactionResponse> submit(
      sdk::transaction::TransactionData data, const TestSigner& signer, std::string context_id = {});
  protos::CallResult<sdk::transaction::TransactionResponse> submit(sdk::transaction::TransactionData data) {
    return submit(std::move(data), signer);
  }

  // Creates an account through the ledger; an empty id when the ledger refused.
  std::string create_account(std::string parent_id, bool issuance, std::string code = "USD");
  // A plain transfer of one step.
  protos::CallResult<sdk::transaction::TransactionResponse> transfer(const std::string& from,
                                                                     const std::string& to,
                                                                     std::uint64_t amount);
  // The account's balance as GetIndexedAccount answers it.
  std::uint64_t balance(const std::string& account_id);

  TestSigner signer;
  protos::QelTxServiceClient tx;
  protos::QelQueryServiceClient query;
  protos::DirectoryServiceClient directory;

 private:
  std::uint64_t next_nonce_ = 1;
};

// Transaction data holding one kind.
sdk::transaction::TransactionData transfer_data(const std::string& from, const std::string& to,
                                                std::uint64_t amount);
sdk::transaction::TransactionData create_account_data(std::string parent_id, bool issuance,
                                                      std::string code = "USD");

// The code of a refused response's error, as a number; -1 when the response has no error.
int error_code(const sdk::transaction::TransactionResponse& response);

}  // namespace qel::test_support
