/*
 * Turns each transaction kind into a TransactionData and forwards builder contexts to the client
 * member of the same name. The QEL_KIND macro stamps out one overload per kind, and each one
 * places the record into its field of a fresh TransactionData. The identity overload lets ready
 * data go through the same name. Each function taking a Ctx moves the builder and context id out,
 * converts the builder with its matching to_* function, and hands the record to the client, where
 * signing and sending happen.
 */
#include "sdk/src/qel_core_client/transaction_functions.h"

namespace qel {

using sdk::transaction::TransactionData;

// The identity overload lets the signed_transaction template take ready TransactionData as its
// Kind without a special case.
TransactionData to_transaction_data(TransactionData data) { return data; }

// Each expansion defines one overload that moves the kind into the field named `field` of a fresh
// TransactionData, so that kind is the only one set.
#define QEL_KIND(Type, field)                            \
  TransactionData to_transaction_data(Type kind) {       \
    TransactionData data;                                \
    *data.mutable_##field() = std::move(kind);           \
    return data;                                         \
  }

// A kind missing from this list fails to compile where signed_transaction is called with it, since
// no implicit conversion between these records exists.
QEL_KIND(sdk::transaction::CreateTransfer, transfer)
QEL_KIND(sdk::transaction::CreateLedgerAccount, create_ledger_account)
QEL_KIND(sdk::transaction::SetFreezeState, set_freeze_state)
QEL_KIND(sdk::DocumentOperations, document_operations)
QEL_KIND(sdk::transaction::InvokeAction, invoke_action)
QEL_KIND(sdk::transaction::CommitTransfer, commit_transfer)
QEL_KIND(sdk::transaction::SetInstrument, set_instrument)
QEL_KIND(sdk::transaction::SetBalanceLimit, set_balance_limit)
QEL_KIND(sdk::transaction::SetIssuanceLimit, set_issuance_limit)
QEL_KIND(sdk::transaction::SetDisplayCode, set_display_code)
QEL_KIND(sdk::transaction::SetMinCommits, set_min_commits)
QEL_KIND(sdk::transaction::CreateToken, create_token)
QEL_KIND(sdk::transaction::RedeemToken, redeem_token)
QEL_KIND(sdk::transaction::CreateLock, create_lock)
QEL_KIND(sdk::transaction::ReleaseLock, release_lock)
QEL_KIND(sdk::transaction::RedeemLocksForCycle, redeem_locks_for_cycle)

#undef QEL_KIND

Result<sdk::transaction::TransactionResponse> create_transaction(const QelCoreClient& client,
                                                                 SignedTransaction signed_request) {
  // The caller already holds the signed request, so no nonce, timestamp or signature is made here;
  // the request is moved whole into the envelope.
  return client.create_transaction(signing::to_request_envelope(std::move(signed_request)));
}

Result<std::uint64_t> transfer(const QelCoreClient& client, Ctx<TransferBuilder> ctx) {
  // Ctx is taken by value so both its builder and context id can be moved out; the client member
  // then signs and submits the converted record.
  return client.transfer(to_create_transfer(std::move(ctx.builder)), std::move(ctx.context_id));
}

Result<std::uint64_t> initiate_transfer(const QelCoreClient& client, Ctx<TransferBuilder> ctx) {
  // Same conversion as transfer; only the client member differs, and it places the record in the
  // initiate_transfer field rather than the direct transfer field.
  return client.initiate_transfer(to_create_transfer(std::move(ctx.builder)),
                                  std::move(ctx.context_id));
}

Result<CreatedAccount> create_account(const QelCoreClient& client, Ctx<AccountBuilder> ctx) {
  // The client member also reads the created account from the answer, so an answer without a valid
  // account id fails this call.
  return client.create_account(to_create_ledger_account(std::move(ctx.builder)),
                               std::move(ctx.context_id));
}

Result<std::uint64_t> action(const QelCoreClient& client, Ctx<ActionBuilder> ctx) {
  return client.action(to_invoke_action(std::move(ctx.builder)), std::move(ctx.context_id));
}

// This takes the member documents road, which encodes the whole payload through submit rather than
// signing pre-encoded operations.
Result<std::uint64_t> documents(const QelCoreClient& client, Ctx<DocumentBuilder> ctx) {
  return client.documents(to_document_operations(std::move(ctx.builder)),
                          std::move(ctx.context_id));
}

}  // namespace qel
