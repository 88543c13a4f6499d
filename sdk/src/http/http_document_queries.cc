// Raw reads of stored documents: banks, roles, role bindings, account sets and account
// metadata, each by id and as one page of a list, as the ledger sends them.

#include "sdk/src/http/http_signed_query.h"
#include "sdk/src/qel_core_client/request_with_id.h"

namespace qel {

// Each get_raw_* call wraps the id in the request type that matches its resource through
// request_with_id. It sends that request through signed_query, so a failure to sign, to send or to
// decode comes back as the error, and the decoded message is returned as the ledger sent it.
Result<sdk::model::Bank> HttpClient::get_raw_bank(std::string id) const {
  return signed_query<sdk::model::Bank>(request_with_id<sdk::GetBankRequest>(std::move(id)),
                                        "bank");
}

// Each list_raw_* call passes the caller's request on unchanged, so any filter or page position in
// it is the caller's to set. The reply holds only that one page.
Result<sdk::ListBanksResponse> HttpClient::list_raw_banks(sdk::ListBanksRequest request) const {
  return signed_query<sdk::ListBanksResponse>(std::move(request), "banks");
}

Result<sdk::Role> HttpClient::get_raw_role(std::string id) const {
  return signed_query<sdk::Role>(request_with_id<sdk::GetRoleRequest>(std::move(id)), "role");
}

Result<sdk::ListRolesResponse> HttpClient::list_raw_roles(sdk::ListRolesRequest request) const {
  return signed_query<sdk::ListRolesResponse>(std::move(request), "roles");
}

Result<sdk::RoleBinding> HttpClient::get_raw_role_binding(std::string id) const {
  return signed_query<sdk::RoleBinding>(
      request_with_id<sdk::GetRoleBindingRequest>(std::move(id)), "role-binding");
}

Result<sdk::ListRoleBindingsResponse> HttpClient::list_raw_role_bindings(
    sdk::ListRoleBindingsRequest request) const {
  return signed_query<sdk::ListRoleBindingsResponse>(std::move(request), "role-bindings");
}

Result<sdk::model::AccountSet> HttpClient::get_raw_account_set(std::string id) const {
  return signed_query<sdk::model::AccountSet>(
      request_with_id<sdk::GetAccountSetRequest>(std::move(id)), "account-set");
}

Result<sdk::ListAccountSetsResponse> HttpClient::list_raw_account_sets(
    sdk::ListAccountSetsRequest request) const {
  return signed_query<sdk::ListAccountSetsResponse>(std::move(request), "account-sets");
}

// Account metadata is asked for with the transaction GetAccountRequest rather than a request type
// of its own.
Result<sdk::model::AccountMetadata> HttpClient::get_raw_account_metadata(std::string id) const {
  return signed_query<sdk::model::AccountMetadata>(
      request_with_id<sdk::transaction::GetAccountRequest>(std::move(id)), "account-metadata");
}

// This uses the same resource as list_accounts, but it returns the metadata page itself and does
// not read the listed accounts.
Result<sdk::ListAccountMetadataResponse> HttpClient::list_raw_account_metadata(
    sdk::ListAccountMetadataRequest request) const {
  return signed_query<sdk::ListAccountMetadataResponse>(std::move(request), "accounts-metadata");
}

}  // namespace qel
