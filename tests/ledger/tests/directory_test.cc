/*
 * Exercises the test ledger's directory service through a LedgerClient. It registers and lists
 * ledgers, and creates, searches in pages and checks aliases. It also covers object URLs built
 * from a configured base, and a bearer token that, when set, is demanded by the listing call but
 * not by object URL lookups.
 */
#include <gtest/gtest.h>

#include "protos/src/service_methods.h"
#include "tests/ledger/tests/ledger_client.h"

namespace qel::test_support {
namespace {

// Every alias points at the same 16-byte account set, so only the handle tells them apart.
directory::Alias alias(std::string handle) {
  directory::Alias record;
  record.set_handle(std::move(handle));
  record.set_account_set_id(std::string(16, '\x01'));
  return record;
}

TEST(Directory, LedgersAndAliases) {
  TestLedger ledger;
  LedgerClient client(ledger);
  directory::Ledger entry;
  entry.set_operator_("op");
  entry.set_url("http://127.0.0.1:1");
  ASSERT_TRUE(client.directory.create_ledger(entry));
  auto ledgers = client.directory.list_ledgers(google::protobuf::Empty());
  ASSERT_TRUE(ledgers);
  ASSERT_EQ(ledgers->ledgers_size(), 1);
  EXPECT_EQ(ledgers->ledgers(0).operator_(), "op");

  // Four handles, three of them starting with "an". Creating "anna" a second time is refused
  // ALREADY_EXISTS.
  for (const char* handle : {"anna", "anne", "bert", "anja"}) ASSERT_TRUE(client.directory.create_alias(alias(handle)));
  auto again = client.directory.create_alias(alias("anna"));
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error().error_code(), grpc::StatusCode::ALREADY_EXISTS);

  directory::SearchAliasesRequest search;
  // Matches come back sorted by handle: anja and anna on the first page, and anne after the token
  // "2". bert does not match the prefix.
  search.set_handle_prefix("an");
  search.set_page_size(2);
  auto page = client.directory.search_aliases(search);
  ASSERT_TRUE(page);
  ASSERT_EQ(page->aliases_size(), 2);
  EXPECT_EQ(page->aliases(0).handle(), "anja");
  EXPECT_EQ(page->aliases(1).handle(), "anna");
  ASSERT_EQ(page->next_page_token(), "2");
  search.set_page_token(page->next_page_token());
  page = client.directory.search_aliases(search);
  ASSERT_TRUE(page);
  ASSERT_EQ(page->aliases_size(), 1);
  EXPECT_EQ(page->aliases(0).handle(), "anne");
  EXPECT_EQ(page->next_page_token(), "");
  // A token that is not one the search gave out is refused INVALID_ARGUMENT.
  search.set_page_token("x");
  EXPECT_EQ(client.directory.search_aliases(search).error().error_code(), grpc::StatusCode::INVALID_ARGUMENT);

  directory::CheckAliasRequest check;
  check.set_handle("bert");
  EXPECT_TRUE(client.directory.check_alias(check));
  check.set_handle("carl");
  EXPECT_EQ(client.directory.check_alias(check).error().error_code(), grpc::StatusCode::NOT_FOUND);
}

TEST(Directory, ObjectUrls) {
  // Object ids are 32-character hex strings appended to the base. The presigned form adds a
  // signature query.
  TestLedger ledger(TestLedgerOptions{.object_base_url = "http://127.0.0.1:9/o/"});
  LedgerClient client(ledger);
  auto created = client.directory.create_object_url(google::protobuf::Empty());
  ASSERT_TRUE(created);
  EXPECT_EQ(created->object_id(), "00000000000000000000000000000001");
  EXPECT_EQ(created->url(), "http://127.0.0.1:9/o/00000000000000000000000000000001");
  EXPECT_EQ(created->presigned_url(), "http://127.0.0.1:9/o/00000000000000000000000000000001?signature=test");

  directory::GetObjectUrlRequest get;
  get.set_object_id(created->object_id());
  auto found = client.directory.get_object_url(get);
  ASSERT_TRUE(found);
  EXPECT_EQ(found->url(), created->url());
  // The seeded object can be looked up like one that was created.
  get.set_object_id(ledger.seed_object());
  EXPECT_TRUE(client.directory.get_object_url(get));
  get.set_object_id("unknown");
  EXPECT_EQ(client.directory.get_object_url(get).error().error_code(), grpc::StatusCode::NOT_FOUND);
}

TEST(Directory, BearerTokenWhenRequired) {
  TestLedger ledger(TestLedgerOptions{.bearer_token = "secret"});
  LedgerClient anonymous(ledger);
  auto refused = anonymous.directory.list_ledgers(google::protobuf::Empty());
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().error_code(), grpc::StatusCode::UNAUTHENTICATED);
  EXPECT_EQ(refused.error().error_message(), "missing or wrong bearer token");

  const std::string object = ledger.seed_object();
  directory::GetObjectUrlRequest get;
  get.set_object_id(object);
  EXPECT_TRUE(anonymous.directory.get_object_url(get));  // sent without a token by design

  // The callback adds the authorization metadata to every call this client makes.
  protos::DirectoryServiceClient with_token(ledger.channel(), [](grpc::ClientContext& context, const protos::CallInfo&) {
    return protos::add_metadata(context, "authorization", "Bearer secret");
  });
  EXPECT_TRUE(with_token.list_ledgers(google::protobuf::Empty()));
  // The ledger records each call's metadata, so the token sent is visible on the last call.
  EXPECT_EQ(ledger.calls().back().metadata.find("authorization")->second, "Bearer secret");
}

}  // namespace
}  // namespace qel::test_support
