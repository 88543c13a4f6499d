// Raw reads of stored documents: banks, roles, role bindings, account sets and account
// metadata, each by id and as one page of a list, as the ledger sends them.

#include "sdk/src/grpc/signed_query.h"
#include "sdk/src/qel_core_client/request_with_id.h"

namespace qel {

using Query = protos::QelQueryServiceClient;

// Each get wraps the id in its own request type through request_with_id and sends it with the
// matching Query method; the answer type comes from that method, here the bank model itself rather
// than a response wrapper.
Result<sdk::model::Bank> GrpcClient::get_raw_bank(std::string id) const {
  return signed_query(request_with_id<sdk::GetBankRequest>(std::move(id)), &Query::get_bank);
}

// Each list passes the caller's request on unchanged, so the paging fields the caller set decide
// the one page that comes back; no further pages are fetched.
Result<sdk::ListBanksResponse> GrpcClient::list_raw_banks(sdk::ListBanksRequest request) const {
  return signed_query(std::move(request), &Query::list_banks);
}

Result<sdk::Role> GrpcClient::get_raw_role(std::string id) const {
  return signed_query(request_with_id<sdk::GetRoleRequest>(std::move(id)), &Query::get_role);
}

Result<sdk::ListRolesResponse> GrpcClient::list_raw_roles(sdk::ListRolesRequest request) const {
  return signed_query(std::move(request), &Query::list_roles);
}

Result<sdk::RoleBinding> GrpcClient::get_raw_role_binding(std::string id) const {
  return signed_query(request_with_id<sdk::GetRoleBindingRequest>(std::move(id)),
                      &Query::get_role_binding);
}

Result<sdk::ListRoleBindingsResponse> GrpcClient::list_raw_role_bindings(
    sdk::ListRoleBindingsRequest request) const {
  return signed_query(std::move(request), &Query::list_role_bindings);
}

Result<sdk::model::AccountSet> GrpcClient::get_raw_account_set(std::string id) const {
  return signed_query(request_with_id<sdk::GetAccountSetRequest>(std::move(id)),
                      &Query::get_account_set);
}

Result<sdk::ListAccountSetsResponse> GrpcClient::list_raw_account_sets(
    sdk::ListAccountSetsRequest request) const {
  return signed_query(std::move(request), &Query::list_account_sets);
}

// Metadata by id takes sdk::transaction::GetAccountRequest, not a request type of the document
// package, and answers with the stored metadata record.
Result<sdk::model::AccountMetadata> GrpcClient::get_raw_account_metadata(std::string id) const {
  return signed_query(request_with_id<sdk::transaction::GetAccountRequest>(std::move(id)),
                      &Query::get_account_metadata);
}

Result<sdk::ListAccountMetadataResponse> GrpcClient::list_raw_account_metadata(
    sdk::ListAccountMetadataRequest request) const {
  // The same request and method that list_accounts sends before reading every listed account; here
  // the page comes back as the ledger sent it.
  return signed_query(std::move(request), &Query::list_account_metadata);
}

}  // namespace qel
