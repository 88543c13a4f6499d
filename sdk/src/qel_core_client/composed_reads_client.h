#pragma once

// The base of every transport: the typed reads that are the same whatever carries them, each
// one raw read or raw stream of the client (or a few) converted into its printable records.
// A transport supplies the raw reads and the rest of the interface; the typed reads are final,
// so no transport can convert, or check, differently.

#include <cstdint>
#include <string>
#include <vector>

#include "sdk/src/qel_core_client.h"

namespace qel {

class ComposedReadsClient : public QelCoreClient {
 public:
  // Accounts and transfers (composed_reads_client.cc).
  // `get_indexed_account`, converted.
  Result<Account> get_account(const AccountId& id) const final;
  // `get_raw_account_info` of the id's 16 bytes, converted.
  Result<AccountInfo> get_account_info(const AccountId& id) const final;
  // `list_raw_account_metadata`, then every listed valid account read at once.
  Result<std::vector<Account>> list_accounts(PageBuilder<NameOrOwnerFilter> page) const final;
  // `get_raw_transfer`, converted.
  Result<Transfer> get_transfer(std::uint64_t tx_id) const final;
  // `get_raw_transfer`, enhanced with its accounts and converted.
  Result<ExpandedTransfer> get_enhanced_transfer(std::uint64_t tx_id) const final;
  // `list_raw_transfers`, each enhanced and converted, in list order.
  Result<std::vector<ExpandedTransfer>> get_enhanced_transfers(
      TxnFilter<TransferFilter> filter) const final;
  // `list_raw_transfers`, converted.
  Result<std::vector<Transfer>> list_transfers(TxnFilter<TransferFilter> filter) const final;

  // Documents (composed_document_reads.cc): the raw read of the same name, converted; a list
  // converts in order and its first failed element decides.
  Result<Bank> get_bank(std::string id) const final;
  Result<std::vector<Bank>> list_banks(PageBuilder<NoFilter> page) const final;
  Result<Role> get_role(std::string id) const final;
  Result<std::vector<Role>> list_roles(PageBuilder<RoleFilter> page) const final;
  Result<RoleBinding> get_role_binding(std::string id) const final;
  Result<std::vector<RoleBinding>> list_role_bindings(
      PageBuilder<RoleBindingFilter> page) const final;
  Result<AccountSet> get_account_set(std::string id) const final;
  // No signer fails first; then a filter the request cannot carry is refused.
  Result<std::vector<AccountSet>> list_account_sets(
      PageBuilder<NameOrOwnerFilter> page) const final;
  Result<AccountMetadata> get_account_metadata(std::string id) const final;
  Result<std::vector<AccountMetadata>> list_account_metadata(
      PageBuilder<NameOrOwnerFilter> page) const final;

  // Typed observations (composed_observations.cc): the raw stream, each message's
  // transactions converted as it is read; a message that fails to convert is an error item
  // and the stream goes on.
  // `observe_raw_accounts`, converted.
  Result<Stream<std::vector<AccountUpdate>>> observe_accounts(
      AccountFilter<NoAction> filter) const final;
  // `observe_transactions`, converted.
  Result<Stream<std::vector<Transfer>>> observe_transfers(
      AccountFilter<NoAction> filter) const final;
  // `observe_raw_actions`, converted.
  Result<Stream<std::vector<Action>>> observe_actions(
      AccountFilter<NamedAction> filter) const final;

 protected:
  ComposedReadsClient() = default;
};

}  // namespace qel
