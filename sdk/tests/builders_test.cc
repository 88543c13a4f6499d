// The request builders: what a new builder holds and the exact record each one turns into.

#include <google/protobuf/message.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "codecs/src/hex.h"
#include "protos/src/codec.h"
#include "sdk/src/builders/account_builder.h"
#include "sdk/src/builders/account_filter.h"
#include "sdk/src/builders/action_builder.h"
#include "sdk/src/builders/page_builder.h"
#include "sdk/src/builders/transfer_builder.h"
#include "sdk/src/builders/txn_filter.h"
#include "sdk/tests/client_test_support.h"

namespace qel::test_support {
namespace {

// The largest uint64, which the expected encodings use as the default upper bound of a transaction
// range.
constexpr std::uint64_t k_max = ~std::uint64_t{0};

// `encoded` builds and encodes its record only when the case is checked, so the work happens under
// that case's trace.
struct WireCase {
  std::string_view name;
  std::function<std::string()> encoded;  // the builder converted and encoded
  std::string want;
};

// Hex forms are compared instead of raw bytes so that a mismatch prints readable output.
template <std::size_t N>
void check(const WireCase (&cases)[N]) {
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(encode_hex(c.encoded()), encode_hex(c.want));
  }
}

// An Any with only a type URL, enough to tell metadata items apart by their order in the output.
google::protobuf::Any any_item(std::string type_url) {
  google::protobuf::Any item;
  item.set_type_url(std::move(type_url));
  return item;
}

// A step is field 1, holding from in 1, to in 2, amount in 4 and each metadata item in 7, in the
// order added; the amount 0 of the second step writes nothing. For accounts, the symbol defaults
// to the code when none is given, decimals 0 and a missing name are left out, and a second
// instrument replaces the whole first one, "$" included. An action with no target account writes
// an empty field 2 inside field 4, while a target account goes in field 1 of field 4. The last
// payload set wins.
TEST(Builders, TransfersAccountsAndActions) {
  const WireCase cases[] = {
      {"transfer without steps", [] { return protos::encode(to_create_transfer({})); }, ""},
      {"steps and their metadata keep their order",
       [] {
         TransferBuilder builder;
         builder
             .step(StepBuilder::new_(account(k_leaf), account(k_root1), 1)
                       .add_metadata(any_item("b"))
                       .add_metadata(any_item("a")))
             .step(StepBuilder::new_(account(k_root1), account(k_leaf), 0));
         return protos::encode(to_create_transfer(std::move(builder)));
       },
       pb::msg(1, pb::str(1, k_leaf) + pb::str(2, k_root1) + pb::u64(4, 1) +
                      pb::msg(7, pb::str(1, "b")) + pb::msg(7, pb::str(1, "a"))) +
           pb::msg(1, pb::str(1, k_root1) + pb::str(2, k_leaf))},
      {"root account with defaults",
       [] { return protos::encode(to_create_ledger_account(AccountBuilder())); }, ""},
      {"child account with every field",
       [] {
         AccountBuilder builder;
         builder.parent(account(k_level))
             .instrument("USD", 2, std::nullopt, std::nullopt)
             .balance_limit(10)
             .issuance_limit(20)
             .issuance(true)
             .frozen(true);
         return protos::encode(to_create_ledger_account(std::move(builder)));
       },
       pb::str(1, k_level) + pb::u64(2, 1) + pb::u64(3, 1) +
           pb::msg(4, pb::str(1, "USD") + pb::u64(2, 2) + pb::str(4, "USD")) + pb::u64(5, 10) +
           pb::u64(6, 20)},
      {"the second instrument replaces the first",
       [] {
         AccountBuilder builder;
         builder.instrument("USD", 2, "dollar", "$").instrument("EUR", 0, "euro", std::nullopt);
         return protos::encode(to_create_ledger_account(std::move(builder)));
       },
       pb::msg(4, pb::str(1, "EUR") + pb::str(3, "euro") + pb::str(4, "EUR"))},
      {"action for any account",
       [] {
         return protos::encode(
             to_invoke_action(ActionBuilder::new_("a", account(k_leaf), std::nullopt)));
       },
       pb::str(1, "a") + pb::str(3, k_leaf) + pb::msg(4, pb::msg(2, ""))},
      {"action for one account, payload replaced",
       [] {
         auto builder = ActionBuilder::new_("a", account(k_leaf), account(k_root1));
         builder.payload("x").payload("yz");
         return protos::encode(to_invoke_action(std::move(builder)));
       },
       pb::str(1, "a") + pb::str(3, k_leaf) + pb::msg(4, pb::str(1, k_root1)) + pb::str(5, "yz")},
  };
  check(cases);
}

// starting_from(0) still writes an empty field 1, because the start was set even though its value
// encodes to nothing. Involved accounts keep their order and duplicates. Action requests use other
// numbers: start in 1, name in 2, accounts in 3.
TEST(Builders, ObservationFilters) {
  const WireCase cases[] = {
      {"empty plain filter",
       [] { return protos::encode(to_observe_accounts_request(AccountFilter<>())); }, ""},
      {"starting point and a repeated account",
       [] {
         AccountFilter<> filter;
         filter.involves(account(k_leaf)).involves(account(k_root1)).involves(account(k_leaf));
         filter.starting_from(0);
         return protos::encode(to_observe_accounts_request(std::move(filter)));
       },
       pb::msg(1, "") + pb::str(2, k_leaf) + pb::str(2, k_root1) + pb::str(2, k_leaf)},
      {"named action",
       [] {
         auto filter = AccountFilter<>::name("pay");
         filter.involves(account(k_leaf)).starting_from(12);
         return protos::encode(to_observe_actions_request(std::move(filter)));
       },
       pb::msg(1, pb::u64(1, 12)) + pb::str(2, "pay") + pb::str(3, k_leaf)},
      {"named action, nothing else",
       [] { return protos::encode(to_observe_actions_request(AccountFilter<>::name("pay"))); },
       pb::str(2, "pay")},
  };
  check(cases);
}

// Lays out the limit, minimum and maximum fields of a range in the order given.
std::string range(std::uint32_t limit_field, std::uint64_t limit, std::uint32_t min_field,
                  std::uint64_t min, std::uint32_t max_field, std::uint64_t max) {
  // Fields in number order, as the encoder writes them; callers give increasing numbers.
  return pb::u64(limit_field, limit) + pb::u64(min_field, min) + pb::u64(max_field, max);
}

// A new filter has limit 20, minimum 0 and maximum k_max. The setters write their values as given,
// so a minimum of 5 above a maximum of 3 goes out unchanged.
TEST(Builders, TransactionRangeFilters) {
  const WireCase cases[] = {
      {"actions by account, new range",
       [] {
         return protos::encode(
             to_list_actions_request(TxnFilter<ActionsFilter>::by_account("pay", account(k_leaf))));
       },
       pb::str(1, "pay") + pb::str(2, k_leaf) + range(4, 20, 5, 0, 6, k_max)},
      {"actions by context id, range set",
       [] {
         auto filter = TxnFilter<ActionsFilter>::by_context_id("pay", "ctx");
         filter.min_tx(5).max_tx(3).limit(0);
         return protos::encode(to_list_actions_request(std::move(filter)));
       },
       pb::str(1, "pay") + pb::str(3, "ctx") + range(4, 0, 5, 5, 6, 3)},
      {"transfers by account, new values",
       [] {
         return protos::encode(
             to_list_transfer_request(TxnFilter<TransferFilter>::by_account(account(k_leaf))));
       },
       pb::str(1, k_leaf) + pb::u64(4, 20) + pb::u64(7, k_max) + pb::u64(8, 4)},
      {"transfers by context id, every setter",
       [] {
         auto filter = TxnFilter<TransferFilter>::by_context_id("c");
         filter.include_child_accounts(true)
             .state(sdk::transaction::FinalizedTransfer::ACCEPTED)
             .min_tx(1)
             .max_tx(2)
             .limit(3);
         return protos::encode(to_list_transfer_request(std::move(filter)));
       },
       pb::str(2, "c") + pb::u64(4, 3) + pb::u64(5, 1) + pb::u64(6, 1) + pb::u64(7, 2)},
      {"transactions by context id",
       [] {
         return protos::encode(
             to_list_transactions_request(TxnFilter<TransactionsFilter>::by_context_id("c")));
       },
       pb::str(1, "c") + range(3, 20, 4, 0, 5, k_max)},
      {"grouped transactions",
       [] {
         auto filter = TxnFilter<GroupingFilter>::by_account(account(k_root1));
         filter.limit(2).min_tx(7).max_tx(9);
         return protos::encode(to_group_transactions_request(std::move(filter)));
       },
       pb::str(1, k_root1) + range(2, 2, 3, 7, 4, 9)},
  };
  check(cases);
}

// With neither a limit nor a last id, no page message is sent. A last id alone brings a limit of
// 20, and a limit alone leaves the last id out. Once both are set, even to 0 and "", an empty page
// message is still written.
TEST(Builders, DocumentPages) {
  const WireCase cases[] = {
      {"no limit, no last id: no page",
       [] { return protos::encode(to_list_banks_request(PageBuilder<NoFilter>())); }, ""},
      {"only a last id: limit 20",
       [] {
         PageBuilder<NoFilter> page;
         page.last_id("L");
         return protos::encode(to_list_banks_request(std::move(page)));
       },
       pb::msg(1, pb::u64(1, 20) + pb::str(2, "L"))},
      {"only a limit: empty last id",
       [] {
         PageBuilder<NoFilter> page;
         page.limit(5);
         return protos::encode(to_list_banks_request(std::move(page)));
       },
       pb::msg(1, pb::u64(1, 5))},
      {"roles by labels, page in field 5",
       [] {
         auto page = PageBuilder<RoleFilter>::new_({RoleFilter::Labels{{{"k", "v"}}}});
         page.limit(0).last_id("");
         return protos::encode(to_list_roles_request(std::move(page)));
       },
       pb::msg(4, pb::msg(1, pb::str(1, "k") + pb::str(2, "v"))) + pb::msg(5, "")},
      {"roles by instance id",
       [] {
         return protos::encode(
             to_list_roles_request(PageBuilder<RoleFilter>::new_({RoleFilter::InstanceId{"i"}})));
       },
       pb::str(2, "i")},
      {"role bindings by subject",
       [] {
         return protos::encode(to_list_role_bindings_request(
             PageBuilder<RoleBindingFilter>::new_({RoleBindingFilter::Subject{"pk"}})));
       },
       pb::str(2, "pk")},
      {"role bindings by description",
       [] {
         auto page = PageBuilder<RoleBindingFilter>::new_({RoleBindingFilter::Description{"d"}});
         page.limit(3);
         return protos::encode(to_list_role_bindings_request(std::move(page)));
       },
       pb::str(3, "d") + pb::msg(5, pb::u64(1, 3))},
      // The filter is declared before `page`, and a one-of goes out where it is declared.
      {"account metadata by ISIN, page in field 4",
       [] {
         // ISIN goes in field 5 and the page in field 4, yet the ISIN comes first in the bytes.
         auto page = PageBuilder<NameOrOwnerFilter>::new_({NameOrOwnerFilter::Isin{"US1"}});
         page.last_id("z");
         return protos::encode(to_list_account_metadata_request(std::move(page)));
       },
       pb::str(5, "US1") + pb::msg(4, pb::u64(1, 20) + pb::str(2, "z"))},
      {"account metadata by issuer bank",
       [] {
         return protos::encode(to_list_account_metadata_request(
             PageBuilder<NameOrOwnerFilter>::new_({NameOrOwnerFilter::IssuerBankId{"b"}})));
       },
       pb::str(7, "b")},
      {"account sets by owner",
       [] {
         // This conversion can fail, hence .value(); an owner filter goes in field 1.
         return protos::encode(to_list_account_sets_request(
                                   PageBuilder<NameOrOwnerFilter>::new_(
                                       {NameOrOwnerFilter::Owner{"pk"}}))
                                   .value());
       },
       pb::str(1, "pk")},
  };
  check(cases);
}

// PublicName is one of the filters that only account metadata takes. Account sets refuse it with
// an invalid-transaction error rather than dropping it.
TEST(Builders, AccountSetsRefuseTheMetadataOnlyFilters) {
  auto refused = to_list_account_sets_request(
      PageBuilder<NameOrOwnerFilter>::new_({NameOrOwnerFilter::PublicName{"x"}}));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind(), QelError::Kind::InvalidTransaction);
}

// A new account builder has no parent or instrument, zero limits and both flags off. A new
// transfer filter covers 0 to k_max with limit 20 and an unspecified state. A named filter has no
// start and no accounts, a new page has no limit and no last id, and a new action has an empty
// payload.
TEST(Builders, NewValues) {
  AccountBuilder account_builder;
  EXPECT_FALSE(account_builder.parent() || account_builder.instrument());
  EXPECT_EQ(account_builder.balance_limit() + account_builder.issuance_limit(), 0u);
  EXPECT_FALSE(account_builder.issuance() || account_builder.frozen());

  auto transfers = TxnFilter<TransferFilter>::by_account(account(k_leaf));
  EXPECT_EQ(transfers.min_tx(), 0u);
  EXPECT_EQ(transfers.max_tx(), k_max);
  EXPECT_EQ(transfers.limit(), 20u);
  EXPECT_FALSE(transfers.kind().include_child_accounts);
  EXPECT_EQ(transfers.kind().state,
            sdk::transaction::FinalizedTransfer::TRANSFER_STATE_UNSPECIFIED);

  auto named = AccountFilter<>::name("n");
  EXPECT_EQ(named.name(), "n");
  EXPECT_FALSE(named.starting_from());
  EXPECT_TRUE(named.involved_accounts().empty());

  auto page = PageBuilder<RoleFilter>::new_({RoleFilter::Name{"r"}});
  EXPECT_FALSE(page.limit() || page.last_id());
  EXPECT_TRUE(ActionBuilder::new_("a", account(k_leaf), std::nullopt).payload().empty());
}

}  // namespace
}  // namespace qel::test_support
