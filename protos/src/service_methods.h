/*
 * Each constant pairs the path that gRPC sends, built as "/" + service + "/" + rpc, with the
 * service and rpc names an interceptor reads as CallInfo. GrpcStub's call_unary, unary and
 * server_stream each take one of these constants. Being inline constexpr, each has a single
 * definition shared by every file that includes this header. Its path is a string literal that
 * stays valid for the whole program, as Method's path needs. The string_view members also point at
 * static text, so a CallInfo built from them never dangles.
 */
#pragma once

// The rpcs of the three services: path, service name and rpc name of each.

#include "protos/src/grpc_stub.h"

namespace qel::protos {

// qel.sdk.QelTxService
inline constexpr std::string_view k_tx_service = "qel.sdk.QelTxService";
// The path spells out k_tx_service by hand. gRPC routes the call by the path, while the
// interceptor sees the separate names, so an edit to one must be made to the other.
inline constexpr Method k_tx_create_transaction{"/qel.sdk.QelTxService/CreateTransaction", k_tx_service, "CreateTransaction"};
// The same pattern again: "/qel.sdk.QelTxService/" followed by "BulkCreateTransactions", with rpc
// name "BulkCreateTransactions".
inline constexpr Method k_tx_bulk_create_transactions{"/qel.sdk.QelTxService/BulkCreateTransactions", k_tx_service, "BulkCreateTransactions"};

// qel.sdk.QelQueryService
inline constexpr std::string_view k_query_service = "qel.sdk.QelQueryService";
// Every query rpc below names k_query_service, so an interceptor can tell query calls apart from
// tx and directory calls by CallInfo.service alone.
inline constexpr Method k_query_get_transfer{"/qel.sdk.QelQueryService/GetTransfer", k_query_service, "GetTransfer"};
inline constexpr Method k_query_list_transfers{"/qel.sdk.QelQueryService/ListTransfers", k_query_service, "ListTransfers"};
// Method holds no call kind. The caller picks unary or server_stream and passes the same constant
// either way.
inline constexpr Method k_query_observe_transfers{"/qel.sdk.QelQueryService/ObserveTransfers", k_query_service, "ObserveTransfers"};
inline constexpr Method k_query_get_indexed_account{"/qel.sdk.QelQueryService/GetIndexedAccount", k_query_service, "GetIndexedAccount"};
inline constexpr Method k_query_get_account_metadata{"/qel.sdk.QelQueryService/GetAccountMetadata", k_query_service, "GetAccountMetadata"};
inline constexpr Method k_query_get_account_info{"/qel.sdk.QelQueryService/GetAccountInfo", k_query_service, "GetAccountInfo"};
inline constexpr Method k_query_list_account_metadata{"/qel.sdk.QelQueryService/ListAccountMetadata", k_query_service, "ListAccountMetadata"};
inline constexpr Method k_query_observe_accounts{"/qel.sdk.QelQueryService/ObserveAccounts", k_query_service, "ObserveAccounts"};
inline constexpr Method k_query_get_action{"/qel.sdk.QelQueryService/GetAction", k_query_service, "GetAction"};
inline constexpr Method k_query_list_actions{"/qel.sdk.QelQueryService/ListActions", k_query_service, "ListActions"};
inline constexpr Method k_query_observe_actions{"/qel.sdk.QelQueryService/ObserveActions", k_query_service, "ObserveActions"};
inline constexpr Method k_query_get_chain_info{"/qel.sdk.QelQueryService/GetChainInfo", k_query_service, "GetChainInfo"};
inline constexpr Method k_query_get_transaction{"/qel.sdk.QelQueryService/GetTransaction", k_query_service, "GetTransaction"};
inline constexpr Method k_query_list_transactions{"/qel.sdk.QelQueryService/ListTransactions", k_query_service, "ListTransactions"};
inline constexpr Method k_query_group_transactions{"/qel.sdk.QelQueryService/GroupTransactions", k_query_service, "GroupTransactions"};
inline constexpr Method k_query_get_account_set{"/qel.sdk.QelQueryService/GetAccountSet", k_query_service, "GetAccountSet"};
inline constexpr Method k_query_list_account_sets{"/qel.sdk.QelQueryService/ListAccountSets", k_query_service, "ListAccountSets"};
inline constexpr Method k_query_get_role_binding{"/qel.sdk.QelQueryService/GetRoleBinding", k_query_service, "GetRoleBinding"};
inline constexpr Method k_query_list_role_bindings{"/qel.sdk.QelQueryService/ListRoleBindings", k_query_service, "ListRoleBindings"};
inline constexpr Method k_query_get_role{"/qel.sdk.QelQueryService/GetRole", k_query_service, "GetRole"};
inline constexpr Method k_query_list_roles{"/qel.sdk.QelQueryService/ListRoles", k_query_service, "ListRoles"};
inline constexpr Method k_query_observe_resources{"/qel.sdk.QelQueryService/ObserveResources", k_query_service, "ObserveResources"};
inline constexpr Method k_query_observe_metrics{"/qel.sdk.QelQueryService/ObserveMetrics", k_query_service, "ObserveMetrics"};
inline constexpr Method k_query_list_banks{"/qel.sdk.QelQueryService/ListBanks", k_query_service, "ListBanks"};
inline constexpr Method k_query_get_bank{"/qel.sdk.QelQueryService/GetBank", k_query_service, "GetBank"};
// Here the rpc name is the path's last segment verbatim: "/qel.sdk.QelQueryService/GetOfflineKey"
// gives the rpc "GetOfflineKey".
inline constexpr Method k_query_get_offline_key{"/qel.sdk.QelQueryService/GetOfflineKey", k_query_service, "GetOfflineKey"};

// qel.directory.DirectoryService
inline constexpr std::string_view k_directory_service = "qel.directory.DirectoryService";
// Directory rpcs live in the qel.directory package rather than qel.sdk, so their paths begin
// "/qel.directory.".
inline constexpr Method k_directory_create_ledger{"/qel.directory.DirectoryService/CreateLedger", k_directory_service, "CreateLedger"};
inline constexpr Method k_directory_list_ledgers{"/qel.directory.DirectoryService/ListLedgers", k_directory_service, "ListLedgers"};
inline constexpr Method k_directory_check_alias{"/qel.directory.DirectoryService/CheckAlias", k_directory_service, "CheckAlias"};
inline constexpr Method k_directory_create_alias{"/qel.directory.DirectoryService/CreateAlias", k_directory_service, "CreateAlias"};
inline constexpr Method k_directory_search_aliases{"/qel.directory.DirectoryService/SearchAliases", k_directory_service, "SearchAliases"};
inline constexpr Method k_directory_create_object_url{"/qel.directory.DirectoryService/CreateObjectUrl", k_directory_service, "CreateObjectUrl"};
inline constexpr Method k_directory_get_object_url{"/qel.directory.DirectoryService/GetObjectUrl", k_directory_service, "GetObjectUrl"};
// A new rpc needs one more constant of this form. This header keeps no other list of methods, so
// nothing else here changes.
inline constexpr Method k_directory_create_image_url{"/qel.directory.DirectoryService/CreateImageUrl", k_directory_service, "CreateImageUrl"};

}  // namespace qel::protos
