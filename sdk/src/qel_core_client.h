#pragma once

// The one interface through which every command reaches the ledger, whatever the transport.
// Every operation but `signer` and `set_signer` blocks until it has its value or its error;
// several may run at once on one client (from several threads), so implementations allow
// concurrent calls without outside locking. The operations marked "written once" are the same
// for every transport and are not virtual; the others each transport supplies.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sdk/api.pb.h"
#include "sdk/model/model.pb.h"
#include "sdk/src/account/account_id.h"
#include "sdk/src/builders/account_filter.h"
#include "sdk/src/builders/page_builder.h"
#include "sdk/src/builders/txn_filter.h"
#include "sdk/src/error/qel_error.h"
#include "sdk/src/qel_core_client/stream.h"
#include "sdk/src/types/account.h"
#include "sdk/src/types/account_info.h"
#include "sdk/src/types/account_metadata.h"
#include "sdk/src/types/account_set.h"
#include "sdk/src/types/account_update.h"
#include "sdk/src/types/action.h"
#include "sdk/src/types/bank.h"
#include "sdk/src/types/enhanced_transfer.h"
#include "sdk/src/types/expanded_transfer.h"
#include "sdk/src/types/role.h"
#include "sdk/src/types/role_binding.h"
#include "sdk/src/types/transaction.h"
#include "sdk/src/types/transfer.h"
#include "sdk/transaction/transaction.pb.h"
#include "signing/src/dyn_signer.h"
#include "signing/src/signed_request.h"

namespace qel {

// A transaction request signed and ready to be put into its envelope.
using SignedTransaction = signing::SignedRequest<sdk::transaction::TransactionRequestPayload>;

// What `create_account` yields: the transaction id and the new account.
struct CreatedAccount {
  std::uint64_t tx_id = 0;
  AccountId account_id;
};

// What `commit_transfer` yields: the transaction id, and whether the answer reports the
// pending transfer as committed.
struct CommittedTransfer {
  std::uint64_t tx_id = 0;
  bool committed = false;
};

// What `create_token` yields: the transaction id and the ledger's token, when it sent one.
struct CreatedToken {
  std::uint64_t tx_id = 0;
  std::optional<sdk::transaction::OfflineToken> token;
};

// Where a transaction's nonce and timestamp come from: by default the calling thread's wyrand
// generator and the system clock; tests put fixed ones in.
struct TransactionSources {
  std::function<std::uint64_t()> nonce;
  std::function<std::chrono::system_clock::time_point()> clock;
};

// The per-thread generator and the system clock.
TransactionSources default_transaction_sources();

class QelCoreClient : public std::enable_shared_from_this<QelCoreClient> {
 public:
  virtual ~QelCoreClient() = default;

  // A copy of the held signer handle; NoSigner when none is held.
  virtual Result<signing::DynSignerWrapper> signer() const = 0;
  // Replaces the held signer handle (needs exclusive use of the client).
  virtual void set_signer(signing::DynSignerWrapper signer) = 0;
  // Written once: {fresh nonce, clock time in microseconds, context id, data}, signed with the
  // client's signer (digest signatures checked for shape).
  Result<SignedTransaction> signed_transaction(sdk::transaction::TransactionData data,
                                               std::string context_id) const;
  // Sends a signed transaction; an answer carrying `error` fails with Transaction.
  virtual Result<sdk::transaction::TransactionResponse> create_transaction(
      sdk::RequestEnvelope envelope) const = 0;
  // Sends the envelopes in order as one bulk request; the answer is returned as received.
  virtual Result<sdk::BulkTransactionsResponse> bulk_create_transactions(
      std::vector<sdk::RequestEnvelope> envelopes) const = 0;
  // Written once: a direct transfer; its tx id.
  Result<std::uint64_t> transfer(sdk::transaction::CreateTransfer transfer,
                                 std::string context_id) const;
  // Written once: creates an account; the tx id and the new account's id.
  Result<CreatedAccount> create_account(sdk::transaction::CreateLedgerAccount account,
                                        std::string context_id) const;
  // Written once: a transfer that stays pending until committed; its tx id.
  Result<std::uint64_t> initiate_transfer(sdk::transaction::CreateTransfer transfer,
                                          std::string context_id) const;
  // Written once: accepts or rejects a pending transfer; the tx id and the committed flag.
  Result<CommittedTransfer> commit_transfer(std::uint64_t pending_tx_id, bool accept,
                                            std::string context_id) const;
  // Written once: freezes or unfreezes an account.
  Result<std::uint64_t> freeze_account(const AccountId& account, bool frozen,
                                       std::string context_id) const;
  // Written once: sets an account's balance limit.
  Result<std::uint64_t> set_account_limit(const AccountId& account, std::uint64_t limit,
                                          std::string context_id) const;
  // Written once: sets an issuance account's issuance limit (0: none).
  Result<std::uint64_t> set_issuance_limit(const AccountId& account, std::uint64_t limit,
                                           std::string context_id) const;
  // Written once: sets an account's display code.
  Result<std::uint64_t> set_display_code(const AccountId& account, std::string display_code,
                                         std::string context_id) const;
  // Written once: sets an account's minimum commits and commit tiers (replacing the old tiers).
  Result<std::uint64_t> set_min_commits(
      const AccountId& account, std::uint32_t min_commits,
      std::vector<sdk::transaction::CommitThreshold> commit_thresholds,
      std::string context_id) const;
  // Written once: sets an account's instrument; no description sends empty text, no display
  // code sends a copy of the code.
  Result<std::uint64_t> set_account_instrument(const AccountId& account, std::string code,
                                               std::uint32_t decimal_places,
                                               std::optional<std::string> description,
                                               std::string context_id,
                                               std::optional<std::string> display_code) const;
  // Written once: invokes an action.
  Result<std::uint64_t> action(sdk::transaction::InvokeAction action,
                               std::string context_id) const;
  // Written once: applies document operations together.
  Result<std::uint64_t> documents(sdk::DocumentOperations operations,
                                  std::string context_id) const;
  // Written once: the same transaction from the operations' encoded DocumentOperations record
  // (see EncodedOperations), put into the signed payload as it is: the bytes sent are those
  // `documents` sends for the record.
  Result<std::uint64_t> encoded_documents(std::string_view operations,
                                          std::string context_id) const;
  // Written once: issues an offline token to `address`, or to the signer's public key.
  Result<CreatedToken> create_token(const AccountId& account, std::uint64_t value,
                                    std::optional<std::string> address,
                                    std::string context_id) const;
  // Written once: redeems a token into an account.
  Result<std::uint64_t> redeem_token(sdk::transaction::RedeemableToken token,
                                     const AccountId& account, std::string context_id) const;
  // Unsigned: the ledger's block height.
  virtual Result<std::uint64_t> get_block_height() const = 0;
  // Unsigned: the ledger's offline public key bytes.
  virtual Result<std::string> get_offline_key() const = 0;
  // The indexed account, converted.
  virtual Result<Account> get_account(const AccountId& id) const = 0;
  // The indexed account as the ledger sends it.
  virtual Result<sdk::transaction::IndexedAccount> get_indexed_account(
      const AccountId& id) const = 0;
  // The account information, converted (looked up by the id's 16 bytes).
  virtual Result<AccountInfo> get_account_info(const AccountId& id) const = 0;
  // The account information of the given id bytes, as the ledger sends it.
  virtual Result<sdk::model::AccountInfo> get_raw_account_info(std::string id) const = 0;
  // One page of account metadata, then every listed valid account read at once, in page order
  // (see read_listed_accounts).
  virtual Result<std::vector<Account>> list_accounts(
      PageBuilder<NameOrOwnerFilter> page) const = 0;
  // One transfer, converted.
  virtual Result<Transfer> get_transfer(std::uint64_t tx_id) const = 0;
  // One transfer as the ledger sends it.
  virtual Result<sdk::transaction::FinalizedTransfer> get_raw_transfer(
      std::uint64_t tx_id) const = 0;
  // One transfer with its accounts looked up, as an ExpandedTransfer.
  virtual Result<ExpandedTransfer> get_enhanced_transfer(std::uint64_t tx_id) const = 0;
  // The listed transfers with their accounts looked up, in list order.
  virtual Result<std::vector<ExpandedTransfer>> get_enhanced_transfers(
      TxnFilter<TransferFilter> filter) const = 0;
  // The listed transfers, converted.
  virtual Result<std::vector<Transfer>> list_transfers(TxnFilter<TransferFilter> filter) const = 0;
  // The listed transfers as the ledger sends them.
  virtual Result<sdk::transaction::FinalizedTransfers> list_raw_transfers(
      TxnFilter<TransferFilter> filter) const = 0;
  // One action, converted.
  virtual Result<Action> get_action(std::uint64_t tx_id) const = 0;
  // The listed actions, converted.
  virtual Result<std::vector<Action>> list_actions(TxnFilter<ActionsFilter> filter) const = 0;
  // The transactions of a context id, converted.
  virtual Result<std::vector<Transaction>> list_transactions(
      TxnFilter<TransactionsFilter> filter) const = 0;
  // An account's transactions in groups, each group converted, order kept.
  virtual Result<std::vector<std::vector<Transaction>>> group_transactions(
      TxnFilter<GroupingFilter> filter) const = 0;
  // One bank by id bytes, converted.
  virtual Result<Bank> get_bank(std::string id) const = 0;
  // One bank by id bytes, as the ledger sends it.
  virtual Result<sdk::model::Bank> get_raw_bank(std::string id) const = 0;
  // One page of banks, converted.
  virtual Result<std::vector<Bank>> list_banks(PageBuilder<NoFilter> page) const = 0;
  // One page of banks, as the ledger sends it.
  virtual Result<sdk::ListBanksResponse> list_raw_banks(sdk::ListBanksRequest request) const = 0;
  // One role by id bytes, converted.
  virtual Result<Role> get_role(std::string id) const = 0;
  // One role by id bytes, as the ledger sends it.
  virtual Result<sdk::Role> get_raw_role(std::string id) const = 0;
  // One page of roles, converted.
  virtual Result<std::vector<Role>> list_roles(PageBuilder<RoleFilter> page) const = 0;
  // One page of roles, as the ledger sends it.
  virtual Result<sdk::ListRolesResponse> list_raw_roles(sdk::ListRolesRequest request) const = 0;
  // One role binding by id bytes, converted.
  virtual Result<RoleBinding> get_role_binding(std::string id) const = 0;
  // One role binding by id bytes, as the ledger sends it.
  virtual Result<sdk::RoleBinding> get_raw_role_binding(std::string id) const = 0;
  // One page of role bindings, converted.
  virtual Result<std::vector<RoleBinding>> list_role_bindings(
      PageBuilder<RoleBindingFilter> page) const = 0;
  // One page of role bindings, as the ledger sends it.
  virtual Result<sdk::ListRoleBindingsResponse> list_raw_role_bindings(
      sdk::ListRoleBindingsRequest request) const = 0;
  // One account set by id bytes, converted.
  virtual Result<AccountSet> get_account_set(std::string id) const = 0;
  // One account set by id bytes, as the ledger sends it.
  virtual Result<sdk::model::AccountSet> get_raw_account_set(std::string id) const = 0;
  // One page of account sets, converted. The signer is checked before the filter may be
  // refused, as every signed read checks it first.
  virtual Result<std::vector<AccountSet>> list_account_sets(
      PageBuilder<NameOrOwnerFilter> page) const = 0;
  // One page of account sets, as the ledger sends it.
  virtual Result<sdk::ListAccountSetsResponse> list_raw_account_sets(
      sdk::ListAccountSetsRequest request) const = 0;
  // One account's metadata by id bytes, converted.
  virtual Result<AccountMetadata> get_account_metadata(std::string id) const = 0;
  // One account's metadata by id bytes, as the ledger sends it.
  virtual Result<sdk::model::AccountMetadata> get_raw_account_metadata(std::string id) const = 0;
  // One page of account metadata, converted.
  virtual Result<std::vector<AccountMetadata>> list_account_metadata(
      PageBuilder<NameOrOwnerFilter> page) const = 0;
  // One page of account metadata, as the ledger sends it.
  virtual Result<sdk::ListAccountMetadataResponse> list_raw_account_metadata(
      sdk::ListAccountMetadataRequest request) const = 0;
  // Written once: every transfer enhanced at once (within the bound of join_all.h); input
  // order kept. Failed lookups leave account details absent, so this never fails.
  Result<std::vector<EnhancedTransfer>> enhance_transfers(
      std::vector<sdk::transaction::FinalizedTransfer> transfers) const;
  // Written once: the transfer's steps enhanced one after another.
  Result<EnhancedTransfer> enhance_transfer(sdk::transaction::FinalizedTransfer transfer) const;
  // Written once: the step's two accounts looked up at once, then their two parents at once.
  Result<EnhancedTransferStep> enhance_transfer_step(
      const sdk::transaction::TransferStep& step) const;
  // Streams lists of account updates.
  virtual Result<Stream<std::vector<AccountUpdate>>> observe_accounts(
      AccountFilter<NoAction> filter) const = 0;
  // The account stream's messages, unconverted.
  virtual Result<Stream<sdk::FinalizedTransactions>> observe_raw_accounts(
      AccountFilter<NoAction> filter) const = 0;
  // Streams lists of transfers (converted).
  virtual Result<Stream<std::vector<Transfer>>> observe_transfers(
      AccountFilter<NoAction> filter) const = 0;
  // The transfer stream's messages, unconverted.
  virtual Result<Stream<sdk::FinalizedTransactions>> observe_transactions(
      AccountFilter<NoAction> filter) const = 0;
  // Streams lists of actions (converted).
  virtual Result<Stream<std::vector<Action>>> observe_actions(
      AccountFilter<NamedAction> filter) const = 0;
  // The action stream's messages, unconverted.
  virtual Result<Stream<sdk::FinalizedTransactions>> observe_raw_actions(
      AccountFilter<NamedAction> filter) const = 0;
  // Streams the transactions that touch documents, for the caller's own request.
  virtual Result<Stream<sdk::FinalizedTransactions>> observe_resources(
      sdk::ObserveResourcesRequest request) const = 0;
  // Streams transaction metrics.
  virtual Result<Stream<sdk::TransactionMetrics>> observe_metrics(
      AccountFilter<NoAction> filter) const = 0;

  // Replaces where nonces and timestamps come from (needs exclusive use of the client).
  void set_transaction_sources(TransactionSources sources);

 protected:
  QelCoreClient();
  QelCoreClient(const QelCoreClient&) = delete;
  QelCoreClient& operator=(const QelCoreClient&) = delete;

 private:
  // Signs, sends and answers one transaction kind: the road every write operation takes.
  Result<sdk::transaction::TransactionResponse> submit(sdk::transaction::TransactionData data,
                                                       std::string context_id) const;

  // A fresh nonce, the clock's time and the context id: every payload but its data.
  Result<sdk::transaction::TransactionRequestPayload> payload_head(std::string context_id) const;

  TransactionSources sources_;
};

}  // namespace qel
