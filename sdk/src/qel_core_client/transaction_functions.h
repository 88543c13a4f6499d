#pragma once

// The transaction road for callers that hold a builder or a ready transaction kind: each
// function converts what it is given and calls the client through its interface.

#include <cstdint>
#include <string>
#include <utility>

#include "sdk/src/builders/account_builder.h"
#include "sdk/src/builders/action_builder.h"
#include "sdk/src/builders/ctx.h"
#include "sdk/src/builders/transfer_builder.h"
#include "sdk/src/collections/document_builder.h"
#include "sdk/src/qel_core_client.h"

namespace qel {

// The transaction data holding one kind in its one-of field. A CreateTransfer goes in as a
// direct transfer; an initiated one is built by `initiate_transfer` or as ready data.
sdk::transaction::TransactionData to_transaction_data(sdk::transaction::TransactionData data);
sdk::transaction::TransactionData to_transaction_data(sdk::transaction::CreateTransfer kind);
sdk::transaction::TransactionData to_transaction_data(sdk::transaction::CreateLedgerAccount kind);
sdk::transaction::TransactionData to_transaction_data(sdk::transaction::SetFreezeState kind);
sdk::transaction::TransactionData to_transaction_data(sdk::DocumentOperations kind);
sdk::transaction::TransactionData to_transaction_data(sdk::transaction::InvokeAction kind);
sdk::transaction::TransactionData to_transaction_data(sdk::transaction::CommitTransfer kind);
sdk::transaction::TransactionData to_transaction_data(sdk::transaction::SetInstrument kind);
sdk::transaction::TransactionData to_transaction_data(sdk::transaction::SetBalanceLimit kind);
sdk::transaction::TransactionData to_transaction_data(sdk::transaction::SetIssuanceLimit kind);
sdk::transaction::TransactionData to_transaction_data(sdk::transaction::SetDisplayCode kind);
sdk::transaction::TransactionData to_transaction_data(sdk::transaction::SetMinCommits kind);
sdk::transaction::TransactionData to_transaction_data(sdk::transaction::CreateToken kind);
sdk::transaction::TransactionData to_transaction_data(sdk::transaction::RedeemToken kind);
sdk::transaction::TransactionData to_transaction_data(sdk::transaction::CreateLock kind);
sdk::transaction::TransactionData to_transaction_data(sdk::transaction::ReleaseLock kind);
sdk::transaction::TransactionData to_transaction_data(sdk::transaction::RedeemLocksForCycle kind);

// Signs one transaction kind (any kind record above, or ready data) through the client.
template <class Kind>
Result<SignedTransaction> signed_transaction(const QelCoreClient& client, Kind kind,
                                             std::string context_id) {
  return client.signed_transaction(to_transaction_data(std::move(kind)), std::move(context_id));
}
// Puts the signed request into its envelope and sends it; answer or error unchanged.
Result<sdk::transaction::TransactionResponse> create_transaction(const QelCoreClient& client,
                                                                 SignedTransaction signed_request);
// A direct transfer from the builder; its tx id.
Result<std::uint64_t> transfer(const QelCoreClient& client, Ctx<TransferBuilder> ctx);
// A pending transfer from the builder; its tx id.
Result<std::uint64_t> initiate_transfer(const QelCoreClient& client, Ctx<TransferBuilder> ctx);
// A new account from the builder; the tx id and the new account's id.
Result<CreatedAccount> create_account(const QelCoreClient& client, Ctx<AccountBuilder> ctx);
// The action from the builder; its tx id.
Result<std::uint64_t> action(const QelCoreClient& client, Ctx<ActionBuilder> ctx);
// The builder's document operations as one transaction; its tx id.
Result<std::uint64_t> documents(const QelCoreClient& client, Ctx<DocumentBuilder> ctx);

}  // namespace qel
