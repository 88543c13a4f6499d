// Reads of stored documents: banks, roles, role bindings, account sets and account metadata,
// each by id and as one page of a list. Ids go as they are; `next_request` is never followed.

#include "sdk/src/http/http_signed_query.h"
#include "sdk/src/qel_core_client/convert_answer.h"
#include "sdk/src/qel_core_client/request_with_id.h"

namespace qel {

Result<Bank> HttpClient::get_bank(std::string id) const {
  return convert_answer<Bank>(signed_query<sdk::model::Bank>(
      request_with_id<sdk::GetBankRequest>(std::move(id)), "bank"));
}

Result<std::vector<Bank>> HttpClient::list_banks(PageBuilder<NoFilter> page) const {
  return convert_items<Bank>(
      signed_query<sdk::ListBanksResponse>(to_list_banks_request(std::move(page)), "banks"),
      &sdk::ListBanksResponse::mutable_banks);
}

Result<Role> HttpClient::get_role(std::string id) const {
  return convert_answer<Role>(
      signed_query<sdk::Role>(request_with_id<sdk::GetRoleRequest>(std::move(id)), "role"));
}

Result<std::vector<Role>> HttpClient::list_roles(PageBuilder<RoleFilter> page) const {
  return convert_items<Role>(
      signed_query<sdk::ListRolesResponse>(to_list_roles_request(std::move(page)), "roles"),
      &sdk::ListRolesResponse::mutable_roles);
}

Result<RoleBinding> HttpClient::get_role_binding(std::string id) const {
  return convert_answer<RoleBinding>(signed_query<sdk::RoleBinding>(
      request_with_id<sdk::GetRoleBindingRequest>(std::move(id)), "role-binding"));
}

Result<std::vector<RoleBinding>> HttpClient::list_role_bindings(
    PageBuilder<RoleBindingFilter> page) const {
  return convert_items<RoleBinding>(
      signed_query<sdk::ListRoleBindingsResponse>(to_list_role_bindings_request(std::move(page)),
                                                  "role-bindings"),
      &sdk::ListRoleBindingsResponse::mutable_role_bindings);
}

Result<AccountSet> HttpClient::get_account_set(std::string id) const {
  return convert_answer<AccountSet>(signed_query<sdk::model::AccountSet>(
      request_with_id<sdk::GetAccountSetRequest>(std::move(id)), "account-set"));
}

Result<std::vector<AccountSet>> HttpClient::list_account_sets(
    PageBuilder<NameOrOwnerFilter> page) const {
  // The signer decides first, as for every signed read; then the filter may be refused.
  if (!signer_) return fail(QelError::no_signer());
  auto request = to_list_account_sets_request(std::move(page));
  if (!request) return fail(std::move(request.error()));
  return convert_items<AccountSet>(
      signed_query<sdk::ListAccountSetsResponse>(std::move(*request), "account-sets"),
      &sdk::ListAccountSetsResponse::mutable_account_sets);
}

Result<AccountMetadata> HttpClient::get_account_metadata(std::string id) const {
  return convert_answer<AccountMetadata>(signed_query<sdk::model::AccountMetadata>(
      request_with_id<sdk::transaction::GetAccountRequest>(std::move(id)), "account-metadata"));
}

Result<std::vector<AccountMetadata>> HttpClient::list_account_metadata(
    PageBuilder<NameOrOwnerFilter> page) const {
  return convert_items<AccountMetadata>(
      signed_query<sdk::ListAccountMetadataResponse>(
          to_list_account_metadata_request(std::move(page)), "accounts-metadata"),
      &sdk::ListAccountMetadataResponse::mutable_accounts);
}

}  // namespace qel
