// The layout of the transaction, request, metadata, directory and health schema files as the
// ledger sees it in the descriptor set: order of declarations, imports, options and rpcs.

#include <algorithm>
#include <cctype>
#include <iterator>
#include <string>
#include <vector>

#include <google/protobuf/descriptor.h>
#include <google/protobuf/descriptor.pb.h>
#include <gtest/gtest.h>

#include "protos/src/descriptor_set.h"
#include "protos/src/service_methods.h"

namespace qel::protos {
namespace {

using google::protobuf::Descriptor;
using google::protobuf::DescriptorPool;
using google::protobuf::FileDescriptor;
using google::protobuf::ServiceDescriptor;
using Names = std::vector<std::string>;

// The schema exactly as it is sent to the ledger, rebuilt into a pool of its own.
const DescriptorPool& sent_schema() {
  // The pool is built on the first call and reused afterwards. BuildFile needs each import to be
  // in the pool already, so this relies on the set listing every file after its imports. A file
  // that fails to build is simply absent from the pool.
  static const DescriptorPool* const pool = [] {
    auto* built = new DescriptorPool();
    for (const auto& proto : FILE_DESCRIPTOR_SET().file()) built->BuildFile(proto);
    return built;
  }();
  return *pool;
}

// A missing file records a failure naming it but still returns nullptr, so callers that go on must
// check the result, as the first test does with ASSERT_NE.
const FileDescriptor* file(const std::string& name) {
  const FileDescriptor* found = sent_schema().FindFileByName(name);
  EXPECT_NE(found, nullptr) << name;
  return found;
}

// Looks up a record by its full name including the package, such as qel.sdk.transaction.Signature;
// a miss records a failure and returns nullptr.
const Descriptor* record(const std::string& full_name) {
  const Descriptor* found = sent_schema().FindMessageTypeByName(full_name);
  EXPECT_NE(found, nullptr) << full_name;
  return found;
}

// Imports come back in the order the file declares them.
Names imports(const FileDescriptor* f) {
  Names out;
  for (int i = 0; i < f->dependency_count(); ++i) out.push_back(f->dependency(i)->name());
  return out;
}

// Only top-level records, in declaration order; top-level enums are checked separately.
Names messages(const FileDescriptor* f) {
  Names out;
  for (int i = 0; i < f->message_type_count(); ++i) out.push_back(f->message_type(i)->name());
  return out;
}

// Nested records come first, in declaration order, leaving out the entry records that map fields
// create. Nested enums follow, each marked with an enum prefix so the two kinds can be told apart.
Names nested(const Descriptor* d) {
  Names out;
  for (int i = 0; i < d->nested_type_count(); ++i) {
    if (!d->nested_type(i)->options().map_entry()) out.push_back(d->nested_type(i)->name());
  }
  for (int i = 0; i < d->enum_type_count(); ++i) out.push_back("enum " + d->enum_type(i)->name());
  return out;
}

// Field numbers come back in declaration order, which is how the order exceptions become visible.
std::vector<int> field_numbers(const Descriptor* d) {
  std::vector<int> out;
  for (int i = 0; i < d->field_count(); ++i) out.push_back(d->field(i)->number());
  return out;
}

TEST(SchemaLayout, FilesHavePackageImportsAndNoOptions) {
  struct Case {
    std::string name;
    std::string package;
    Names imports;
  };
  // Each file must have exactly these imports in this order, proto3 syntax and no file-level
  // options.
  const Case k_cases[] = {
      {"directory/api.proto", "qel.directory", {"google/protobuf/empty.proto"}},
      {"sdk/transaction/transaction.proto",
       "qel.sdk.transaction",
       {"sdk/document.proto", "google/protobuf/any.proto", "google/protobuf/empty.proto"}},
      {"sdk/api.proto",
       "qel.sdk",
       {"google/protobuf/empty.proto", "sdk/model/model.proto",
        "sdk/transaction/transaction.proto", "sdk/rbac.proto", "sdk/document.proto"}},
      {"sdk/metadata.proto", "qel.sdk.metadata", {"sdk/transaction/transaction.proto"}},
      {"google/health/health.proto", "grpc.health.v1", {}},
  };
  for (const auto& c : k_cases) {
    SCOPED_TRACE(c.name);
    const FileDescriptor* f = file(c.name);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->package(), c.package);
    EXPECT_EQ(f->syntax(), FileDescriptor::SYNTAX_PROTO3);
    EXPECT_EQ(imports(f), c.imports);
    google::protobuf::FileDescriptorProto proto;
    // In the copied proto form, has_options stays false only when the file's options are all
    // defaults.
    f->CopyTo(&proto);
    EXPECT_FALSE(proto.has_options());
  }
}

TEST(SchemaLayout, RecordsInDeclarationOrder) {
  // Top-level records must appear exactly in this order, with none added or missing.
  EXPECT_EQ(messages(file("sdk/transaction/transaction.proto")),
            (Names{"TransactionRequestPayload", "TransactionData", "TransactionResponse",
                   "TransactionError", "CreateLedgerTransfer", "CreateLedgerTransfers",
                   "GetTransferRequest", "ListTransferRequest", "CreateTransfer", "TransferStep",
                   "FinalizedTransfer", "FinalizedTransfers", "Instrument", "CommitThreshold",
                   "CreateLedgerAccount", "SetFreezeState", "SetInstrument", "SetBalanceLimit",
                   "SetIssuanceLimit", "SetDisplayCode", "SetMinCommits", "GetAccountRequest",
                   "IndexedAccount", "InvokeAction", "Target", "Action", "Actions",
                   "GetActionRequest", "ListActionsRequest", "CommitTransfer", "Signature",
                   "CreateToken", "OfflineToken", "RedeemableToken", "RedeemToken", "CreateLock",
                   "ReleaseLock", "RedeemLocksForCycle", "RedemptionStep", "LockDocument",
                   "SettlementCycle"}));
  const FileDescriptor* transaction = file("sdk/transaction/transaction.proto");
  // The file declares exactly two top-level enums, in this order.
  ASSERT_EQ(transaction->enum_type_count(), 2);
  EXPECT_EQ(transaction->enum_type(0)->name(), "LockStatus");
  EXPECT_EQ(transaction->enum_type(1)->name(), "SettlementCycleStatus");

  EXPECT_EQ(messages(file("sdk/api.proto")),
            (Names{"BulkTransactions", "BulkTransactionsResponse", "RequestEnvelope", "Page",
                   "GetAccountSetRequest", "ListAccountSetsRequest", "ListAccountSetsResponse",
                   "ListAccountMetadataRequest", "ListAccountMetadataResponse",
                   "GetRoleBindingRequest", "ListRoleBindingsRequest", "ListRoleBindingsResponse",
                   "GetRoleRequest", "ListRolesRequest", "ListRolesResponse",
                   "GetTransactionRequest", "ListTransactionsRequest", "GroupTransactionsRequest",
                   "ObserveAccountsRequest", "ObserveResourcesRequest", "TxId",
                   "ObserveActionsRequest", "FinalizedTransaction", "FinalizedTransactions",
                   "GroupedFinalizedTransactions", "ChainInfo", "TransactionMetrics",
                   "ListBanksRequest", "ListBanksResponse", "GetBankRequest", "OfflineKey"}));
  EXPECT_EQ(messages(file("sdk/metadata.proto")),
            (Names{"Attachment", "Memo", "Fee", "Withdraw", "Deposit", "Contract", "Endorsement",
                   "PaymentRequest", "QuoteRequest", "AccountCurrency", "QuoteEvent",
                   "SelfTransfer", "RebalanceTransfer", "TokenWithdraw", "OfflineTransfer"}));
  EXPECT_EQ(messages(file("directory/api.proto")),
            (Names{"Ledger", "ListLedgersResponse", "Alias", "CheckAliasRequest",
                   "SearchAliasesRequest", "SearchAliasesResponse", "GetObjectUrlRequest",
                   "ObjectUrlResponse", "CreateImageUrlRequest"}));

  // Each of these records has only the listed nested records and enums.
  EXPECT_EQ(nested(record("qel.sdk.transaction.TransactionError")), (Names{"enum Code"}));
  EXPECT_EQ(nested(record("qel.sdk.transaction.FinalizedTransfer")), (Names{"enum TransferState"}));
  EXPECT_EQ(nested(record("qel.sdk.transaction.IndexedAccount")), (Names{"Issuance"}));
  EXPECT_EQ(nested(record("qel.sdk.transaction.CommitTransfer")), (Names{"enum TransferState"}));
  EXPECT_EQ(nested(record("qel.sdk.transaction.Signature")), (Names{"enum Algorithm"}));
  EXPECT_EQ(nested(record("qel.sdk.transaction.OfflineToken")), (Names{"Data"}));
  EXPECT_EQ(nested(record("qel.sdk.transaction.RedeemableToken")), (Names{"TokenInput", "Data"}));
  EXPECT_EQ(nested(record("qel.sdk.metadata.Attachment")), (Names{"enum AttachmentType"}));
  EXPECT_EQ(nested(record("qel.sdk.metadata.PaymentRequest")),
            (Names{"enum PaymentRequestStatus"}));
  EXPECT_EQ(nested(record("qel.directory.Alias")), (Names{"enum Type"}));
}

TEST(SchemaLayout, TheThreeDeclarationOrderExceptions) {
  // TransactionResponse declares field 4 before 3, and ListAccountMetadataRequest declares field 4
  // last.
  EXPECT_EQ(field_numbers(record("qel.sdk.transaction.TransactionResponse")),
            (std::vector<int>{1, 2, 4, 3, 5, 6}));
  EXPECT_EQ(field_numbers(record("qel.sdk.ListAccountMetadataRequest")),
            (std::vector<int>{1, 2, 3, 5, 6, 7, 4}));
  // In the Code enum, 46 is declared between 4 and 5, and 9, 13 to 19 and 31 to 39 are unused.
  const auto* codes = record("qel.sdk.transaction.TransactionError")->FindEnumTypeByName("Code");
  std::vector<int> numbers;
  for (int i = 0; i < codes->value_count(); ++i) numbers.push_back(codes->value(i)->number());
  EXPECT_EQ(numbers, (std::vector<int>{0,  1,  2,  3,  4,  46, 5,  6,  7,  8,  10,
                                       11, 12, 20, 21, 22, 23, 24, 25, 26, 27, 28,
                                       29, 30, 40, 41, 42, 43, 44, 45, 47}));
}

std::vector<int> reserved_numbers(const Descriptor* d) {
  std::vector<int> out;
  for (int i = 0; i < d->reserved_range_count(); ++i) {
    // Reserved range ends are exclusive, so a range from 4 to 6 yields 4 and 5.
    for (int n = d->reserved_range(i)->start; n < d->reserved_range(i)->end; ++n) out.push_back(n);
  }
  return out;
}

TEST(SchemaLayout, ReservedNumbersOptionalFieldsAndOneofs) {
  EXPECT_EQ(reserved_numbers(record("qel.directory.Ledger")), (std::vector<int>{4, 5}));
  EXPECT_EQ(reserved_numbers(record("qel.directory.Alias")), (std::vector<int>{9}));

  const auto* mime_type = record("qel.directory.CreateImageUrlRequest")->field(0);
  // A proto3 optional field is carried by a synthetic oneof, named after the field with a leading
  // underscore.
  EXPECT_TRUE(mime_type->has_optional_keyword());
  EXPECT_EQ(mime_type->containing_oneof()->name(), "_mime_type");

  struct Case {
    const Descriptor* record;
    std::string oneof;
    int members;
  };
  const Case k_cases[] = {
      {record("qel.sdk.transaction.TransactionData"), "data", 17},
      {record("qel.sdk.transaction.Target"), "target", 2},
      {record("qel.sdk.transaction.ListTransferRequest"), "filter", 2},
      {record("qel.sdk.transaction.ListActionsRequest"), "filter", 2},
      {record("qel.sdk.ListAccountSetsRequest"), "filter", 2},
      {record("qel.sdk.ListAccountMetadataRequest"), "filter", 6},
      {record("qel.sdk.ListRoleBindingsRequest"), "filter", 4},
      {record("qel.sdk.ListRolesRequest"), "filter", 4},
      {record("qel.sdk.metadata.QuoteEvent"), "event", 2},
  };
  for (const auto& c : k_cases) {
    SCOPED_TRACE(c.record->full_name());
    // oneof_decl_count also counts the synthetic oneofs of optional fields, so each listed record
    // has exactly one real oneof and no optional fields.
    ASSERT_EQ(c.record->oneof_decl_count(), 1);
    EXPECT_EQ(c.record->oneof_decl(0)->name(), c.oneof);
    EXPECT_EQ(c.record->oneof_decl(0)->field_count(), c.members);
  }
}

// Each underscore is dropped and the next character is upper-cased, so primary_key_path gives
// primaryKeyPath. The cast to unsigned char keeps toupper defined for bytes above 127.
std::string lower_camel(const std::string& name) {
  std::string out;
  bool upper = false;
  for (char c : name) {
    if (c == '_') {
      upper = true;
    } else {
      out += upper ? static_cast<char>(std::toupper(static_cast<unsigned char>(c))) : c;
      upper = false;
    }
  }
  return out;
}

// Recurses into nested records, including map entry records, whose key and value names map to
// themselves.
void expect_json_names(const google::protobuf::DescriptorProto& message) {
  for (const auto& field : message.field()) {
    SCOPED_TRACE(message.name() + "." + field.name());
    // The raw proto form holds a json_name only when the set carries it explicitly, so this checks
    // the schema as sent and not a name computed when the pool is built.
    EXPECT_TRUE(field.has_json_name());
    EXPECT_EQ(field.json_name(), lower_camel(field.name()));
  }
  for (const auto& inner : message.nested_type()) expect_json_names(inner);
}

TEST(SchemaLayout, EveryFieldCarriesItsJsonName) {
  const std::string k_files[] = {"directory/api.proto", "sdk/transaction/transaction.proto",
                                 "sdk/api.proto", "sdk/metadata.proto",
                                 "google/health/health.proto"};
  int seen = 0;
  for (const auto& proto : FILE_DESCRIPTOR_SET().file()) {
    // Files outside the list are skipped; the count afterwards makes sure none of the five was
    // missing.
    if (std::find(std::begin(k_files), std::end(k_files), proto.name()) == std::end(k_files)) {
      continue;
    }
    ++seen;
    for (const auto& message : proto.message_type()) expect_json_names(message);
  }
  EXPECT_EQ(seen, 5);
}

// The service's rpcs must match the expected Method constants one for one and in order, with the
// path /service/rpc. No rpc may stream from the client, and only those named in streaming may
// stream from the server.
void expect_methods(const ServiceDescriptor* service, const std::vector<Method>& methods,
                    const std::vector<std::string>& streaming) {
  SCOPED_TRACE(service->full_name());
  // The assertion stops here on a count mismatch, so the loop never indexes past the end of
  // methods.
  ASSERT_EQ(service->method_count(), static_cast<int>(methods.size()));
  for (int i = 0; i < service->method_count(); ++i) {
    const auto* rpc = service->method(i);
    SCOPED_TRACE(rpc->name());
    EXPECT_EQ(methods[i].service, service->full_name());
    EXPECT_EQ(methods[i].rpc, rpc->name());
    EXPECT_EQ(std::string(methods[i].path), "/" + service->full_name() + "/" + rpc->name());
    EXPECT_FALSE(rpc->client_streaming());
    const bool want_streaming =
        std::find(streaming.begin(), streaming.end(), rpc->name()) != streaming.end();
    EXPECT_EQ(rpc->server_streaming(), want_streaming);
  }
}

TEST(SchemaLayout, ServicesMatchTheCallPaths) {
  const FileDescriptor* api = file("sdk/api.proto");
  ASSERT_EQ(api->service_count(), 2);
  // The first service has two unary rpcs, and the second has the query rpcs in declaration order,
  // five of them streaming.
  expect_methods(api->service(0), {k_tx_create_transaction, k_tx_bulk_create_transactions}, {});
  expect_methods(
      api->service(1),
      {k_query_get_transfer,       k_query_list_transfers,     k_query_observe_transfers,
       k_query_get_indexed_account, k_query_get_account_metadata, k_query_get_account_info,
       k_query_list_account_metadata, k_query_observe_accounts, k_query_get_action,
       k_query_list_actions,       k_query_observe_actions,    k_query_get_chain_info,
       k_query_get_transaction,    k_query_list_transactions,  k_query_group_transactions,
       k_query_get_account_set,    k_query_list_account_sets,  k_query_get_role_binding,
       k_query_list_role_bindings, k_query_get_role,           k_query_list_roles,
       k_query_observe_resources,  k_query_observe_metrics,    k_query_list_banks,
       k_query_get_bank,           k_query_get_offline_key},
      {"ObserveTransfers", "ObserveAccounts", "ObserveActions", "ObserveResources",
       "ObserveMetrics"});
  // There is one directory service, and none of its rpcs streams.
  const FileDescriptor* directory_api = file("directory/api.proto");
  ASSERT_EQ(directory_api->service_count(), 1);
  expect_methods(directory_api->service(0),
                 {k_directory_create_ledger, k_directory_list_ledgers, k_directory_check_alias,
                  k_directory_create_alias, k_directory_search_aliases,
                  k_directory_create_object_url, k_directory_get_object_url,
                  k_directory_create_image_url},
                 {});

  // Health comes from its own file: Check is unary and Watch streams from the server.
  const ServiceDescriptor* health = file("google/health/health.proto")->service(0);
  EXPECT_EQ(health->full_name(), "grpc.health.v1.Health");
  ASSERT_EQ(health->method_count(), 2);
  EXPECT_EQ(health->method(0)->name(), "Check");
  EXPECT_FALSE(health->method(0)->server_streaming());
  EXPECT_EQ(health->method(1)->name(), "Watch");
  EXPECT_TRUE(health->method(1)->server_streaming());
}

TEST(SchemaLayout, RequestAndAnswerRecordsOfTheRpcs) {
  const ServiceDescriptor* query = file("sdk/api.proto")->service(1);
  struct Case {
    std::string rpc;
    std::string input;
    std::string output;
  };
  // Of the listed rpcs, all take RequestEnvelope except GetChainInfo and GetOfflineKey, which take
  // Empty.
  const Case k_cases[] = {
      {"GetTransfer", "qel.sdk.RequestEnvelope", "qel.sdk.transaction.FinalizedTransfer"},
      {"GetChainInfo", "google.protobuf.Empty", "qel.sdk.ChainInfo"},
      {"GetOfflineKey", "google.protobuf.Empty", "qel.sdk.OfflineKey"},
      {"GetIndexedAccount", "qel.sdk.RequestEnvelope", "qel.sdk.transaction.IndexedAccount"},
      {"GetAccountInfo", "qel.sdk.RequestEnvelope", "qel.sdk.model.AccountInfo"},
      {"ObserveMetrics", "qel.sdk.RequestEnvelope", "qel.sdk.TransactionMetrics"},
      {"GetBank", "qel.sdk.RequestEnvelope", "qel.sdk.model.Bank"},
      {"GetRole", "qel.sdk.RequestEnvelope", "qel.sdk.Role"},
  };
  for (const auto& c : k_cases) {
    SCOPED_TRACE(c.rpc);
    const auto* rpc = query->FindMethodByName(c.rpc);
    ASSERT_NE(rpc, nullptr);
    EXPECT_EQ(rpc->input_type()->full_name(), c.input);
    EXPECT_EQ(rpc->output_type()->full_name(), c.output);
  }
  // The second rpc of the first service takes BulkTransactions and returns
  // BulkTransactionsResponse.
  const auto* bulk = file("sdk/api.proto")->service(0)->method(1);
  EXPECT_EQ(bulk->input_type()->full_name(), "qel.sdk.BulkTransactions");
  EXPECT_EQ(bulk->output_type()->full_name(), "qel.sdk.BulkTransactionsResponse");
}

}  // namespace
}  // namespace qel::protos
