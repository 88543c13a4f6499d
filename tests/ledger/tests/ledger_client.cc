/*
 * Signs test requests and drives the test ledger. TestSigner derives an Ed25519 key pair from one
 * repeated seed byte with libsodium and signs a request's encoding into a RequestEnvelope.
 * LedgerClient wraps transaction data in a payload with an increasing nonce, has a signer seal it,
 * and submits it through the tx stub; its helpers create accounts, transfer and read balances
 * through the query stub. The free functions build TransactionData of a single kind and read a
 * response's error code.
 */
#include "tests/ledger/tests/ledger_client.h"

#include <sodium.h>

#include "protos/src/codec.h"

namespace qel::test_support {

TestSigner::TestSigner(char seed) {
  // libsodium must be initialised before any key is derived; sodium_init fails only with a
  // negative result and returns 1 when already initialised, so calling it for each signer does no
  // harm.
  if (sodium_init() < 0) std::abort();
  // The seed is crypto_sign_SEEDBYTES (32) copies of one byte, so seeds 1 and 2 give distinct keys
  // that are the same on every run.
  const std::string seed_bytes(crypto_sign_SEEDBYTES, seed);
  public_key_.resize(crypto_sign_PUBLICKEYBYTES);
  secret_key_.resize(crypto_sign_SECRETKEYBYTES);
  crypto_sign_seed_keypair(reinterpret_cast<unsigned char*>(public_key_.data()),
                           reinterpret_cast<unsigned char*>(secret_key_.data()),
                           reinterpret_cast<const unsigned char*>(seed_bytes.data()));
}

sdk::RequestEnvelope TestSigner::envelope(const google::protobuf::Message& request) const {
  sdk::RequestEnvelope envelope;
  envelope.set_payload(protos::encode(request));
  // The detached signature covers only the payload bytes; its length is fixed at
  // crypto_sign_BYTES, so no length output is needed.
  std::string signature(crypto_sign_BYTES, '\0');
  crypto_sign_detached(reinterpret_cast<unsigned char*>(signature.data()), nullptr,
                       reinterpret_cast<const unsigned char*>(envelope.payload().data()),
                       envelope.payload().size(),
                       reinterpret_cast<const unsigned char*>(secret_key_.data()));
  auto* signed_by = envelope.mutable_signature();
  signed_by->set_public_key(public_key_);
  signed_by->set_signature(std::move(signature));
  signed_by->set_algorithm(sdk::transaction::Signature::ED25519);
  return envelope;
}

LedgerClient::LedgerClient(const TestLedger& ledger)
    : tx(ledger.channel()), query(ledger.channel()), directory(ledger.channel()) {}

sdk::RequestEnvelope LedgerClient::transaction(sdk::transaction::TransactionData data,
                                               const TestSigner& by, std::string context_id) {
  sdk::transaction::TransactionRequestPayload payload;
  // The nonce starts at 1 and grows with every transaction this client builds, submitted or not,
  // so two envelopes built from the same data still differ.
  payload.set_nonce(next_nonce_++);
  // Every transaction carries this same fixed timestamp, so the nonce alone tells them apart.
  payload.set_timestamp(1'700'000'000'000'000);
  payload.set_context_id(std::move(context_id));
  *payload.mutable_data() = std::move(data);
  return by.envelope(payload);
}

protos::CallResult<sdk::transaction::TransactionResponse> LedgerClient::submit(
    sdk::transaction::TransactionData data, const TestSigner& by, std::string context_id) {
  return tx.create_transaction(transaction(std::move(data), by, std::move(context_id)));
}

std::string LedgerClient::create_account(std::string parent_id, bool issuance, std::string code) {
  auto response = submit(create_account_data(std::move(parent_id), issuance, std::move(code)));
  // A failed call and a refused transaction both give an empty id, so callers cannot tell the two
  // apart.
  if (!response || response->has_error()) return {};
  return response->account_created();
}

protos::CallResult<sdk::transaction::TransactionResponse> LedgerClient::transfer(const std::string& from,
                                                                                 const std::string& to,
                                                                                 std::uint64_t amount) {
  return submit(transfer_data(from, to, amount));
}

std::uint64_t LedgerClient::balance(const std::string& account_id) {
  sdk::transaction::GetAccountRequest request;
  request.set_id(account_id);
  // The read is signed by the client's default signer; a failed query gives 0, the same as an
  // empty account.
  auto account = query.get_indexed_account(signer.envelope(request));
  return account ? account->balance() : 0;
}

sdk::transaction::TransactionData transfer_data(const std::string& from, const std::string& to,
                                                std::uint64_t amount) {
  sdk::transaction::TransactionData data;
  auto* step = data.mutable_transfer()->add_transfer_steps();
  step->set_from_account_id(from);
  step->set_to_account_id(to);
  step->set_amount(amount);
  return data;
}

sdk::transaction::TransactionData create_account_data(std::string parent_id, bool issuance, std::string code) {
  sdk::transaction::TransactionData data;
  auto* create = data.mutable_create_ledger_account();
  create->set_parent_id(std::move(parent_id));
  create->set_issuance(issuance);
  // An empty code leaves the instrument unset; any other code gets two decimal places.
  if (!code.empty()) {
    create->mutable_instrument()->set_code(std::move(code));
    create->mutable_instrument()->set_decimal_places(2);
  }
  return data;
}

int error_code(const sdk::transaction::TransactionResponse& response) {
  // -1 stands for no error, since real codes come from the response's error.
  return response.has_error() ? response.error().code() : -1;
}

}  // namespace qel::test_support
