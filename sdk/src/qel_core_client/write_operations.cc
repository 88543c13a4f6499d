// The write operations written once: each builds its transaction kind and takes the one road of
// `submit` (sign, send, answer).

#include <utility>

#include "sdk/src/qel_core_client.h"
#include "sdk/src/qel_core_client/transaction_functions.h"

namespace qel {
namespace {

using sdk::transaction::TransactionData;
using sdk::transaction::TransactionResponse;

// Reduces a full response to its tx id and passes an error through unchanged; used by each
// operation whose caller needs only the id.
Result<std::uint64_t> tx_id_of(Result<TransactionResponse> response) {
  if (!response) return fail(std::move(response.error()));
  return response->tx_id();
}

}  // namespace

// to_transaction_data puts a CreateTransfer into the direct transfer field.
Result<std::uint64_t> QelCoreClient::transfer(sdk::transaction::CreateTransfer transfer,
                                              std::string context_id) const {
  return tx_id_of(submit(to_transaction_data(std::move(transfer)), std::move(context_id)));
}

Result<CreatedAccount> QelCoreClient::create_account(sdk::transaction::CreateLedgerAccount account,
                                                     std::string context_id) const {
  auto response = submit(to_transaction_data(std::move(account)), std::move(context_id));
  if (!response) return fail(std::move(response.error()));
  // The ledger has accepted the transaction even when its answer names no valid account.
  auto id = AccountId::try_from_be_slice(response->account_created());
  // The error comes back although the ledger accepted the transaction, so calling again builds and
  // sends a second transaction with a new nonce and timestamp.
  if (!id) return fail(std::move(id.error()));
  return CreatedAccount{response->tx_id(), *id};
}

Result<std::uint64_t> QelCoreClient::initiate_transfer(sdk::transaction::CreateTransfer transfer,
                                                       std::string context_id) const {
  // Built here rather than through to_transaction_data, because that overload puts a
  // CreateTransfer into the direct transfer field, not initiate_transfer.
  TransactionData data;
  *data.mutable_initiate_transfer() = std::move(transfer);
  return tx_id_of(submit(std::move(data), std::move(context_id)));
}

Result<CommittedTransfer> QelCoreClient::commit_transfer(std::uint64_t pending_tx_id, bool accept,
                                                         std::string context_id) const {
  TransactionData data;
  auto* commit = data.mutable_commit_transfer();
  commit->set_pending_tx_id(pending_tx_id);
  // Only two states are reachable from this call: true gives ACCEPTED and false gives REJECTED.
  commit->set_new_state(accept ? sdk::transaction::CommitTransfer::ACCEPTED
                               : sdk::transaction::CommitTransfer::REJECTED);
  auto response = submit(std::move(data), std::move(context_id));
  if (!response) return fail(std::move(response.error()));
  // The second member only tells whether the answer carries a transfer_committed record; its
  // contents are not read.
  return CommittedTransfer{response->tx_id(), response->has_transfer_committed()};
}

Result<std::uint64_t> QelCoreClient::freeze_account(const AccountId& account, bool frozen,
                                                    std::string context_id) const {
  TransactionData data;
  auto* freeze = data.mutable_set_freeze_state();
  // The account goes in as its byte form from to_bytes, the same encoding every account-setting
  // operation here uses.
  freeze->set_account_id(account.to_bytes());
  freeze->set_frozen(frozen);
  return tx_id_of(submit(std::move(data), std::move(context_id)));
}

Result<std::uint64_t> QelCoreClient::set_account_limit(const AccountId& account,
                                                       std::uint64_t limit,
                                                       std::string context_id) const {
  TransactionData data;
  auto* set = data.mutable_set_balance_limit();
  set->set_account_id(account.to_bytes());
  // The limit is sent unchanged; zero gets no special treatment here.
  set->set_balance_limit(limit);
  return tx_id_of(submit(std::move(data), std::move(context_id)));
}

Result<std::uint64_t> QelCoreClient::set_issuance_limit(const AccountId& account,
                                                        std::uint64_t limit,
                                                        std::string context_id) const {
  TransactionData data;
  auto* set = data.mutable_set_issuance_limit();
  set->set_account_id(account.to_bytes());
  set->set_issuance_limit(limit);
  return tx_id_of(submit(std::move(data), std::move(context_id)));
}

Result<std::uint64_t> QelCoreClient::set_display_code(const AccountId& account,
                                                      std::string display_code,
                                                      std::string context_id) const {
  TransactionData data;
  auto* set = data.mutable_set_display_code();
  set->set_account_id(account.to_bytes());
  set->set_display_code(std::move(display_code));
  return tx_id_of(submit(std::move(data), std::move(context_id)));
}

Result<std::uint64_t> QelCoreClient::set_min_commits(
    const AccountId& account, std::uint32_t min_commits,
    std::vector<sdk::transaction::CommitThreshold> commit_thresholds,
    std::string context_id) const {
  TransactionData data;
  auto* set = data.mutable_set_min_commits();
  set->set_account_id(account.to_bytes());
  set->set_min_commits(min_commits);
  // Thresholds are moved in their given order; an empty vector sends an empty list.
  for (auto& threshold : commit_thresholds) *set->add_commit_thresholds() = std::move(threshold);
  return tx_id_of(submit(std::move(data), std::move(context_id)));
}

Result<std::uint64_t> QelCoreClient::set_account_instrument(
    const AccountId& account, std::string code, std::uint32_t decimal_places,
    std::optional<std::string> description, std::string context_id,
    std::optional<std::string> display_code) const {
  TransactionData data;
  auto* set = data.mutable_set_instrument();
  set->set_account_id(account.to_bytes());
  // This must run before the next line moves `code` away. With no display code given, the display
  // code is a copy of the code: for example, code "USD" alone sets both fields to "USD". Swapping
  // the two lines would copy a moved-from string.
  set->set_display_code(display_code ? std::move(*display_code) : code);
  set->set_code(std::move(code));
  set->set_decimal_places(decimal_places);
  // An absent description is sent as an empty string, so absent and empty look the same in the
  // record.
  set->set_description(description ? std::move(*description) : std::string());
  return tx_id_of(submit(std::move(data), std::move(context_id)));
}

Result<std::uint64_t> QelCoreClient::action(sdk::transaction::InvokeAction action,
                                            std::string context_id) const {
  // Submitted as a full TransactionData through the shared submit road.
  return tx_id_of(submit(to_transaction_data(std::move(action)), std::move(context_id)));
}

Result<std::uint64_t> QelCoreClient::documents(sdk::DocumentOperations operations,
                                               std::string context_id) const {
  // The operations are re-encoded as part of the whole payload; encoded_documents is the road that
  // signs already-encoded operations without building this record.
  return tx_id_of(submit(to_transaction_data(std::move(operations)), std::move(context_id)));
}

Result<CreatedToken> QelCoreClient::create_token(const AccountId& account, std::uint64_t value,
                                                 std::optional<std::string> address,
                                                 std::string context_id) const {
  // The signer is required even when an address is given: the transaction is signed anyway,
  // and the check comes before anything is built.
  std::string public_key;
  {
    // The signer is held only inside this block and is released before submit, which fetches the
    // signer again for signing.
    auto signer = this->signer();
    if (!signer) return fail(std::move(signer.error()));
    public_key = std::string(signer->public_key());
  }

  TransactionData data;
  auto* create = data.mutable_create_token();
  // An empty address is an address.
  create->set_address(address ? std::move(*address) : std::move(public_key));
  create->set_account_id(account.to_bytes());
  create->set_value(value);
  auto response = submit(std::move(data), std::move(context_id));
  if (!response) return fail(std::move(response.error()));
  std::optional<sdk::transaction::OfflineToken> token;
  // An answer without a token leaves the optional empty, rather than holding a default-constructed
  // token.
  if (response->has_token()) token = std::move(*response->mutable_token());
  return CreatedToken{response->tx_id(), std::move(token)};
}

Result<std::uint64_t> QelCoreClient::redeem_token(sdk::transaction::RedeemableToken token,
                                                  const AccountId& account,
                                                  std::string context_id) const {
  TransactionData data;
  auto* redeem = data.mutable_redeem_token();
  *redeem->mutable_token() = std::move(token);
  redeem->set_account_id(account.to_bytes());
  return tx_id_of(submit(std::move(data), std::move(context_id)));
}

}  // namespace qel
