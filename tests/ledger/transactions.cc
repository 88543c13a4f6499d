/*
 * Turns one signed request envelope into one ledger transaction against a LedgerState.
 * submit_transaction checks the envelope's signature and decodes the payload. It refuses a payload
 * with no transaction kind and, when replay protection is on, a nonce its signer already used.
 * Only then does it take a transaction id and timestamp. execute dispatches on the payload's kind
 * to the transfer, account, lock, document and token handlers, which write into the shared state
 * and response. Each executed transaction, refused or not, is appended to the log, its signer key
 * is stored by tx id, and the log entry is published to subscribers.
 */
#include "tests/ledger/transactions.h"

#include <sodium.h>

#include "protos/src/codec.h"
#include "protos/src/verify.h"
#include "tests/ledger/accounts.h"
#include "tests/ledger/locks.h"
#include "tests/ledger/signed_requests.h"
#include "tests/ledger/transfers.h"

namespace qel::test_support::ledger {
namespace {

using sdk::transaction::TransactionData;
using sdk::transaction::TransactionRequestPayload;
using sdk::transaction::TransactionResponse;

// Builds a response that carries only the error, with no tx id or timestamp; submit_transaction
// uses it for refusals before execution.
sdk::transaction::TransactionResponse refused(const TransactionError& error) {
  TransactionResponse response;
  *response.mutable_error() = error;
  return response;
}

sdk::transaction::TransactionResponse refused(TransactionError::Code code, std::string message) {
  // refuse yields an unexpected wrapper; value() takes the TransactionError back out of it so the
  // other overload can place it.
  return refused(refuse(code, std::move(message)).value());
}

// An offline token for the value, signed with the ledger's offline key.
sdk::transaction::OfflineToken issue_token(LedgerState& state, const Submission& submission,
                                           const sdk::transaction::CreateToken& request) {
  sdk::transaction::OfflineToken token;
  auto* data = token.mutable_data();
  // The token id is the creating transaction's id, and redeem_token uses that id as the key that
  // blocks a second redemption.
  data->set_id(submission.tx_id);
  data->set_address(request.address());
  data->set_account_id(request.account_id());
  data->set_value(request.value());
  // The currency is set only when the account exists and has an instrument; otherwise the field
  // stays unset and the token is still issued.
  if (const Account* account = state.find_account(request.account_id()); account && account->instrument) {
    data->set_currency(account->instrument->code());
  }
  // The signature covers exactly these encoded bytes; redeem_token re-encodes the data the same
  // way before verifying, so a field changed afterwards fails verification.
  const std::string message = protos::encode(*data);
  // Sized for libsodium's detached signature, whose length is fixed, which is why the length
  // out-parameter can be nullptr.
  std::string signature(crypto_sign_BYTES, '\0');
  crypto_sign_detached(reinterpret_cast<unsigned char*>(signature.data()), nullptr,
                       reinterpret_cast<const unsigned char*>(message.data()), message.size(),
                       reinterpret_cast<const unsigned char*>(state.offline_secret_key.data()));
  auto* signed_by = token.mutable_signature();
  signed_by->set_public_key(state.offline_public_key);
  signed_by->set_signature(std::move(signature));
  signed_by->set_algorithm(sdk::transaction::Signature::ED25519);
  return token;
}

// A redeemable token is taken once, and only with a signature over its data.
Outcome redeem_token(LedgerState& state, const sdk::transaction::RedeemToken& request) {
  const auto& token = request.token();
  // A token missing either part is refused as malformed before any signature check runs.
  if (!token.has_data() || !token.has_signature()) {
    return refuse(TransactionError::BAD_REQUEST, "token without data or signature");
  }
  if (!protos::verify(token.signature(), protos::encode(token.data()))) {
    return refuse(TransactionError::VERIFICATION_FAILED, "token signature verification failed");
  }
  // The account is checked before the id is recorded, so a refusal here leaves the token
  // redeemable later.
  if (state.find_account(request.account_id()) == nullptr) {
    return refuse(TransactionError::NOT_FOUND, "account not found");
  }
  // insert returns false for an id already present; done last so that no earlier refusal uses up
  // the id.
  if (!state.redeemed_tokens.insert(token.data().id()).second) {
    return refuse(TransactionError::ALREADY_EXISTS, "token already redeemed");
  }
  return {};
}

// On entry, the response already holds its tx id and timestamp; handlers add their kind-specific
// result, and a refusal comes back as the Outcome's error.
Outcome execute(LedgerState& state, const Submission& submission, TransactionResponse& response) {
  const TransactionData& data = submission.payload.data();
  switch (data.data_case()) {
    case TransactionData::kTransfer:
      return execute_transfer(state, submission, data.transfer(), response);
    case TransactionData::kInitiateTransfer:
      return execute_initiate_transfer(state, submission, data.initiate_transfer());
    case TransactionData::kCommitTransfer:
      return execute_commit_transfer(state, submission, data.commit_transfer(), response);
    case TransactionData::kCreateLedgerAccount: {
      auto created = create_ledger_account(state, data.create_ledger_account());
      if (!created) return tl::unexpected(std::move(created.error()));
      response.set_account_created(*created);
      // Counted only after the account was created; a refused creation changes no metric.
      state.metrics.set_accounts_created(state.metrics.accounts_created() + 1);
      return {};
    }
    case TransactionData::kSetFreezeState:
      return set_freeze_state(state, data.set_freeze_state());
    case TransactionData::kSetInstrument:
      return set_instrument(state, data.set_instrument());
    case TransactionData::kSetBalanceLimit:
      return set_balance_limit(state, data.set_balance_limit());
    case TransactionData::kSetIssuanceLimit:
      return set_issuance_limit(state, data.set_issuance_limit());
    case TransactionData::kSetDisplayCode:
      return set_display_code(state, data.set_display_code());
    case TransactionData::kSetMinCommits:
      return set_min_commits(state, data.set_min_commits());
    case TransactionData::kDocumentOperations:
      return state.documents.apply(data.document_operations());
    case TransactionData::kCreateLock:
      return create_lock(state, data.create_lock());
    case TransactionData::kReleaseLock:
      return release_lock(state, data.release_lock());
    case TransactionData::kRedeemLocksForCycle:
      return redeem_locks_for_cycle(state, data.redeem_locks_for_cycle());
    // Token creation has no refusal path: the signed token always goes into the response.
    case TransactionData::kCreateToken:
      *response.mutable_token() = issue_token(state, submission, data.create_token());
      return {};
    case TransactionData::kRedeemToken:
      return redeem_token(state, data.redeem_token());
    // Every other kind is accepted without touching state beyond the log entry submit_transaction
    // writes.
    default:
      // Actions are recorded and accepted as they are.
      return {};
  }
}

}  // namespace

TransactionResponse submit_transaction(LedgerState& state, const sdk::RequestEnvelope& envelope) {
  if (auto checked = check_signature(envelope); !checked) return refused(checked.error());
  auto payload = protos::decode<TransactionRequestPayload>(envelope.payload());
  if (!payload) return refused(TransactionError::BAD_REQUEST, payload.error().to_string());
  if (payload->data().data_case() == TransactionData::DATA_NOT_SET) {
    return refused(TransactionError::INVALID_REQUEST_TYPE, "");
  }
  const auto& signature = envelope.signature();
  // Keyed on the signer's public key and the nonce together, so two keys may reuse a nonce. The
  // nonce is recorded before execution, so a transaction refused during execution still uses it
  // up.
  if (state.replay_protection &&
      !state.used_nonces.emplace(signature.public_key(), payload->nonce()).second) {
    return refused(TransactionError::REPLAY_PROTECTION, "nonce already used");
  }

  TransactionResponse response;
  // The id is taken only after every pre-execution check, so refused envelopes consume no ids.
  response.set_tx_id(state.next_tx_id());
  response.set_timestamp(state.now_micros());
  const Submission submission{*payload, signature, response.tx_id(), response.timestamp()};
  // An execution refusal does not stop the steps below: it is stored in the response and logged
  // like an accepted transaction.
  if (auto executed = execute(state, submission, response); !executed) {
    *response.mutable_error() = std::move(executed.error());
  }

  // The decoded payload is moved into the log entry, so it is not read after this.
  sdk::FinalizedTransaction finalized;
  *finalized.mutable_request() = std::move(*payload);
  *finalized.mutable_response() = response;
  state.log.push_back(std::move(finalized));
  state.signer_keys[response.tx_id()] = signature.public_key();
  // Publishes the entry now in the log, which stays in place, rather than the moved-from local.
  state.subscriptions.publish(state.log.back(), state.metrics);
  return response;
}

// Decodes without checking the signature; any decode failure counts as zero operations.
std::size_t document_operation_count(const sdk::RequestEnvelope& envelope) {
  auto payload = protos::decode<TransactionRequestPayload>(envelope.payload());
  if (!payload || !payload->data().has_document_operations()) return 0;
  return static_cast<std::size_t>(payload->data().document_operations().operations_size());
}

}  // namespace qel::test_support::ledger
