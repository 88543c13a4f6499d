// Reads of stored documents: banks, roles, role bindings, account sets and account metadata,
// each by id and as one page of a list. Ids go as they are; `next_request` is never followed.

#include <utility>

#include "sdk/src/qel_core_client/composed_reads_client.h"
#include "sdk/src/qel_core_client/convert_answer.h"

namespace qel {

// Moves the id into the transport's raw read. An error from that read comes back unchanged, and
// only a received answer reaches Bank::try_from.
Result<Bank> ComposedReadsClient::get_bank(std::string id) const {
  return convert_answer<Bank>(get_raw_bank(std::move(id)));
}

// The page builder becomes the wire request and goes straight to the raw list. The member pointer
// picks the repeated field whose elements are moved out and converted.
Result<std::vector<Bank>> ComposedReadsClient::list_banks(PageBuilder<NoFilter> page) const {
  return convert_items<Bank>(list_raw_banks(to_list_banks_request(std::move(page))),
                             &sdk::ListBanksResponse::mutable_banks);
}

Result<Role> ComposedReadsClient::get_role(std::string id) const {
  return convert_answer<Role>(get_raw_role(std::move(id)));
}

// Same shape as list_banks, with the role filter carried by the page builder into the request.
Result<std::vector<Role>> ComposedReadsClient::list_roles(PageBuilder<RoleFilter> page) const {
  return convert_items<Role>(list_raw_roles(to_list_roles_request(std::move(page))),
                             &sdk::ListRolesResponse::mutable_roles);
}

Result<RoleBinding> ComposedReadsClient::get_role_binding(std::string id) const {
  return convert_answer<RoleBinding>(get_raw_role_binding(std::move(id)));
}

Result<std::vector<RoleBinding>> ComposedReadsClient::list_role_bindings(
    PageBuilder<RoleBindingFilter> page) const {
  return convert_items<RoleBinding>(
      list_raw_role_bindings(to_list_role_bindings_request(std::move(page))),
      &sdk::ListRoleBindingsResponse::mutable_role_bindings);
}

Result<AccountSet> ComposedReadsClient::get_account_set(std::string id) const {
  return convert_answer<AccountSet>(get_raw_account_set(std::move(id)));
}

Result<std::vector<AccountSet>> ComposedReadsClient::list_account_sets(
    PageBuilder<NameOrOwnerFilter> page) const {
  // The signer decides first, as for every signed read; then the filter may be refused.
  if (auto held = signer(); !held) return fail(std::move(held.error()));
  // Unlike the other list builders, this conversion can fail, so its Result is checked before any
  // raw read is sent.
  auto request = to_list_account_sets_request(std::move(page));
  // A filter the request cannot carry ends the call here, after the signer check and with no call
  // to the transport.
  if (!request) return fail(std::move(request.error()));
  return convert_items<AccountSet>(list_raw_account_sets(std::move(*request)),
                                   &sdk::ListAccountSetsResponse::mutable_account_sets);
}

Result<AccountMetadata> ComposedReadsClient::get_account_metadata(std::string id) const {
  return convert_answer<AccountMetadata>(get_raw_account_metadata(std::move(id)));
}

Result<std::vector<AccountMetadata>> ComposedReadsClient::list_account_metadata(
    PageBuilder<NameOrOwnerFilter> page) const {
  // The metadata response names its list member `accounts`, so the member pointer does not follow
  // the method name.
  return convert_items<AccountMetadata>(
      list_raw_account_metadata(to_list_account_metadata_request(std::move(page))),
      &sdk::ListAccountMetadataResponse::mutable_accounts);
}

}  // namespace qel
