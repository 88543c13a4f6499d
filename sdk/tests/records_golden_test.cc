// Byte-exact output of the domain records in every format (QEL_ACCEPT=1 rewrites).

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "golden.h"
#include "protos/src/metadata.h"
#include "sdk/src/types/account.h"
#include "sdk/src/types/account_metadata.h"
#include "sdk/src/types/account_set.h"
#include "sdk/src/types/account_update.h"
#include "sdk/src/types/action.h"
#include "sdk/src/types/bank.h"
#include "sdk/src/format/debug_form.h"
#include "sdk/src/format/pretty_print.h"
#include "sdk/src/types/transaction.h"
#include "sdk/src/types/transaction_metrics.h"
#include "sdk/src/types/transfer_view.h"
#include "wire_builders.h"

namespace qel {
namespace {

using namespace qel::test_support;
namespace tx = sdk::transaction;


TimePoint at_micros(std::uint64_t micros) {
  return TimePoint(std::chrono::duration_cast<TimePoint::duration>(
      std::chrono::microseconds(static_cast<std::int64_t>(micros))));
}

Account plain_account() {
  // Fields are positional. The trailing std::nullopt leaves the Issuance part empty, in contrast
  // with issuance_account, so the goldens cover both shapes.
  return {account(k_leaf), 500, false, "USD", "B", 2, 1000, std::nullopt};
}

Account issuance_account() {
  return {account(k_level), 0, true, "EUR", "€", 2, 0, Issuance{10, 2, 3, 0}};
}

// The first step carries two metadata entries: a memo whose text holds double quotes, which each
// format must escape, and an Any with a type URL but no value bytes. The second step has an empty
// metadata list. The timestamp has a nonzero sub-second part of .123456.
Transfer transfer() {
  google::protobuf::Any fee;
  fee.set_type_url("qel.sdk.metadata.Fee");
  TransferStep first{account(k_leaf), account(k_leaf_b), 500,
                     {protos::any(protos::memo("rent \"May\"")), fee}};
  TransferStep second{account(k_leaf_b), account(k_root1), 25, {}};
  return {42, HexBytes{unhex("01ab")}, at_micros(1'700'000'000'123'456), {first, second}, true,
          TransferStatus::Accepted};
}

// Bob's image URL is empty, so an empty text field is printed. The context {1, 171} is the same
// two bytes as transfer()'s unhex("01ab"), given here as a byte list.
ExpandedTransfer expanded_transfer() {
  ExpandedAccount alice{account(k_leaf), "Alice", "https://img.example/a.png", "USD", 2};
  ExpandedAccount bob{account(k_leaf_b), "Bob", "", "USD", 2};
  return {43, {1, 171}, at_micros(1'500'000), {{alice, bob, 500}}, false,
          TransferStatus::Pending};
}

// The context is empty and the target is AnyAccount. The debug test below expects these to print
// as [] and Any.
Action action() {
  return {7, HexBytes{}, "ping", account(k_leaf), Target(AnyAccount{}), {1, 255}};
}

// Built in wire form and passed through Bank::try_from, so the golden shows the converted record.
// The first account ref keeps its default account_type while the second is set to DRM, so both
// kinds are printed.
Bank bank() {
  sdk::model::Bank wire;
  wire.set_id(unhex("00112233445566778899aabbccddeeff"));
  wire.set_owner(unhex("00ff10"));
  wire.set_short_name("ACME");
  wire.set_display_name("Acme Bank");
  auto* cbdc = wire.add_accounts();
  cbdc->set_account_id(k_leaf);
  auto* drm = wire.add_accounts();
  drm->set_account_id(k_level);
  drm->set_account_type(sdk::model::BankAccountRef::DRM);
  wire.set_status(sdk::model::Bank::PENDING);
  wire.set_country_code("US");
  wire.set_endpoint("https://acme.example/api");
  wire.set_logo_url("https://acme.example/logo.png");
  wire.set_description("Payments, \"fast\"");
  wire.set_bic_swift_code("ACMEUS33");
  return *Bank::try_from(wire);
}

AccountUpdate account_update() {
  return {9, HexBytes{unhex("01ab")}, true, at_micros(1'500'000),
          AccountUpdateType(account_update_type::SetFrozen{account(k_leaf), true})};
}

sdk::TransactionMetrics metrics() {
  sdk::TransactionMetrics m;
  m.set_transfer_volume(700);
  m.set_transfer_count(3);
  m.set_transfer_errors(0);
  m.set_accounts_created(2);
  return m;
}

// name picks the golden file. print hides the record's type, so one vector can hold cases of every
// record kind.
struct GoldenRecordCase {
  std::string name;
  std::function<PrintResult(ByteTarget&, Format)> print;
};

// The value is moved into a shared_ptr so the lambda stays copyable, as std::function requires.
// Copies of the case share one value. T must be accepted by print_to.
template <class T>
GoldenRecordCase make_case(std::string name, T value) {
  auto shared = std::make_shared<T>(std::move(value));
  return {std::move(name), [shared](ByteTarget& out, Format f) {
            return print_to(out, *shared, f);
          }};
}

std::vector<GoldenRecordCase> cases() {
  // The id has 20 bytes rather than 16, so it prints in hex rather than as a UUID. The metadata
  // below uses an empty id, an empty key and empty strings, so empty fields are exercised.
  AccountSet set{ResourceId::from_bytes(std::string(20, '\x01')), PublicKey{"key"},
                 {account(k_leaf), account(k_root1)}};
  AccountMetadata metadata{ResourceId::from_bytes(""), PublicKey{}, "", "Alice", "A.", "", "",
                           ""};
  return {
      make_case("account", plain_account()),
      make_case("account_issuance", issuance_account()),
      make_case("accounts", std::vector<Account>{plain_account(), plain_account()}),
      make_case("transfers", std::vector<Transfer>{transfer()}),
      make_case("transfer_view", TransferView{transfer(), std::nullopt}),
      make_case("expanded_transfer_view", TransferView{expanded_transfer(), "b3duZXI="}),
      make_case("expanded_transfers", std::vector<ExpandedTransfer>{expanded_transfer()}),
      make_case("action", action()),
      make_case("transactions",
                std::vector<Transaction>{
                    Transaction(transfer()), Transaction(DocumentOperationsTx{}),
                    Transaction(Action{8, HexBytes{unhex("0c")}, "hello", account(k_leaf),
                                       Target(account(k_level)), {}})}),
      make_case("transactions_update",
                std::vector<Transaction>{Transaction(DocumentOperationsTx{}),
                                         Transaction(account_update())}),
      make_case("account_updates", std::vector<AccountUpdate>{account_update()}),
      make_case("account_set", set),
      make_case("account_metadata", metadata),
      make_case("bank", bank()),
      make_case("metrics", metrics()),
  };
}

// Each case is printed in each of k_golden_formats and compared with records/<name>.<extension>.
// For example, case "account" with an extension "json" is checked against "records/account.json".
// The skip macro comes after both loops, so every file is compared, or rewritten, before it runs.
TEST(RecordsGoldenTest, EveryFormatOfEveryRecord) {
  for (const GoldenRecordCase& c : cases()) {
    for (const auto& f : k_golden_formats) {
      StringTarget out;
      const PrintResult result = c.print(out, f.format);
      QEL_EXPECT_GOLDEN("records/" + c.name + "." + std::string(f.extension),
                        printed_golden(out.text, result));
    }
  }
  QEL_SKIP_IF_ACCEPTING();
}

// The debug line prints an empty byte list as [], the AnyAccount target as Any, payload bytes as
// decimal numbers, and strings quoted.
TEST(RecordsGoldenTest, DebugFormShowsChainsKeysAndByteLists) {
  EXPECT_EQ(debug_line(action()),
            "Action { tx_id: 7, context_id: [], name: \"ping\", from_account: [1, 2; 3], "
            "target: Any, payload: [1, 255] }");
  AccountSet set{ResourceId::from_bytes("\x01"), PublicKey{"\x02"}, {account(k_leaf_b)}};
  EXPECT_EQ(debug_line(set),
            "AccountSet { id: Hex(b\"\\x01\"), owner: PublicKey([2]), accounts: [[1; 5]] }");
}

}  // namespace
}  // namespace qel
