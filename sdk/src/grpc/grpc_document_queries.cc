// Reads of stored documents: banks, roles, role bindings, account sets and account metadata,
// each by id and as one page of a list. Ids go as they are; `next_request` is never followed.

#include "sdk/src/grpc/signed_query.h"
#include "sdk/src/qel_core_client/request_with_id.h"
#include "sdk/src/types/convert_list.h"

namespace qel {

using Query = protos::QelQueryServiceClient;

Result<Bank> GrpcClient::get_bank(std::string id) const {
  auto answer = signed_query(request_with_id<sdk::GetBankRequest>(std::move(id)), &Query::get_bank);
  if (!answer) return fail(std::move(answer.error()));
  return Bank::try_from(std::move(*answer));
}

Result<std::vector<Bank>> GrpcClient::list_banks(PageBuilder<NoFilter> page) const {
  auto answer = signed_query(to_list_banks_request(std::move(page)), &Query::list_banks);
  if (!answer) return fail(std::move(answer.error()));
  return try_from_list<Bank>(std::move(*answer->mutable_banks()));
}

Result<Role> GrpcClient::get_role(std::string id) const {
  auto answer = signed_query(request_with_id<sdk::GetRoleRequest>(std::move(id)), &Query::get_role);
  if (!answer) return fail(std::move(answer.error()));
  return Role::try_from(std::move(*answer));
}

Result<std::vector<Role>> GrpcClient::list_roles(PageBuilder<RoleFilter> page) const {
  auto answer = signed_query(to_list_roles_request(std::move(page)), &Query::list_roles);
  if (!answer) return fail(std::move(answer.error()));
  return try_from_list<Role>(std::move(*answer->mutable_roles()));
}

Result<RoleBinding> GrpcClient::get_role_binding(std::string id) const {
  auto answer =
      signed_query(request_with_id<sdk::GetRoleBindingRequest>(std::move(id)), &Query::get_role_binding);
  if (!answer) return fail(std::move(answer.error()));
  return RoleBinding::try_from(std::move(*answer));
}

Result<std::vector<RoleBinding>> GrpcClient::list_role_bindings(
    PageBuilder<RoleBindingFilter> page) const {
  auto answer =
      signed_query(to_list_role_bindings_request(std::move(page)), &Query::list_role_bindings);
  if (!answer) return fail(std::move(answer.error()));
  return try_from_list<RoleBinding>(std::move(*answer->mutable_role_bindings()));
}

Result<AccountSet> GrpcClient::get_account_set(std::string id) const {
  auto answer =
      signed_query(request_with_id<sdk::GetAccountSetRequest>(std::move(id)), &Query::get_account_set);
  if (!answer) return fail(std::move(answer.error()));
  return AccountSet::try_from(std::move(*answer));
}

Result<std::vector<AccountSet>> GrpcClient::list_account_sets(
    PageBuilder<NameOrOwnerFilter> page) const {
  // The signer decides first, as for every signed read; then the filter may be refused.
  if (!signer_) return fail(QelError::no_signer());
  auto request = to_list_account_sets_request(std::move(page));
  if (!request) return fail(std::move(request.error()));
  auto answer = signed_query(std::move(*request), &Query::list_account_sets);
  if (!answer) return fail(std::move(answer.error()));
  return try_from_list<AccountSet>(std::move(*answer->mutable_account_sets()));
}

Result<AccountMetadata> GrpcClient::get_account_metadata(std::string id) const {
  auto answer = signed_query(request_with_id<sdk::transaction::GetAccountRequest>(std::move(id)),
                             &Query::get_account_metadata);
  if (!answer) return fail(std::move(answer.error()));
  return AccountMetadata::try_from(std::move(*answer));
}

Result<std::vector<AccountMetadata>> GrpcClient::list_account_metadata(
    PageBuilder<NameOrOwnerFilter> page) const {
  auto answer = signed_query(to_list_account_metadata_request(std::move(page)),
                             &Query::list_account_metadata);
  if (!answer) return fail(std::move(answer.error()));
  return try_from_list<AccountMetadata>(std::move(*answer->mutable_accounts()));
}

}  // namespace qel
