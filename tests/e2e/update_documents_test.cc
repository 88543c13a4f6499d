// `qel update` of account metadata, account sets, roles and role bindings: the partial document,
// its mask and merge flag as the ledger recorded them; and `qel delete`.

#include <gtest/gtest.h>

#include "sdk/model/model.pb.h"
#include "tests/e2e/update_fixture.h"

namespace qel::test_support {
namespace {

using Paths = std::vector<std::string>;

// Runs the documents UpdateE2e seeds through update and delete commands; each test is run once for
// each transport by the macro at the end of the file.
class UpdateDocumentsE2e : public UpdateE2e {};

TEST_P(UpdateDocumentsE2e, AccountMetadataMaskFollowsTheFieldOrder) {
  // The options come in the order dti, public name, owner, name, and "a" is accepted for
  // account-metadata, as the collection check below shows.
  const QelCase cases[] = {
      {"options in any order", {"update", "a", k_metadata, "--dti", "D", "--pn", "Al", "-o", "AQI=",
        "--name", ""}, 0, "document was successfully updated\n", {}},
  };
  expect_runs(cases);
  const auto operation = last_operation();
  EXPECT_EQ(operation.update_document().collection(), "account-metadata");
  EXPECT_EQ(operation.update_document().primary_key().bytes_value(), metadata_bytes);
  // Account metadata goes out without merge_repeated, whereas the role and role-binding updates
  // below set it.
  EXPECT_FALSE(operation.update_document().merge_repeated());
  // Paths follow a fixed field order, not the command-line order: dti was given first yet comes
  // last here.
  EXPECT_EQ(mask_of(operation), (Paths{"owner", "name", "public_name", "dti"}));
  const auto document = last_document<sdk::model::AccountMetadata>();
  EXPECT_EQ(document.id(), metadata_bytes);
  // The owner was given as base64 "AQI=" and arrives as its two decoded bytes.
  EXPECT_EQ(document.owner(), std::string("\x01\x02", 2));
  EXPECT_EQ(document.name(), "");  // given empty: named in the mask, not encoded
  EXPECT_EQ(document.public_name(), "Al");
  EXPECT_EQ(document.dti(), "D");
}

TEST_P(UpdateDocumentsE2e, NothingGivenOrRefusedSendsNothing) {
  // 101 bytes, one over the limit of 100 that the description and label checks enforce.
  const std::string long_text(101, 'x');
  std::string two_byte_text;
  // Sixty two-byte UTF-8 sequences make 60 characters but 120 bytes; the case below is still
  // refused, so the length held against 100 is the byte count.
  for (int i = 0; i < 60; ++i) two_byte_text += "\xC3\xA9";
  // The "bad owner before a long description" case reports only the base64 error, so the owner is
  // decoded before the description length is checked; "A" alone leaves a 6-bit remainder.
  const QelCase cases[] = {
      // An empty mask may replace the whole document on the ledger: nothing is sent.
      {"no field", {"update", "account-metadata", k_metadata}, 0,
       "warning: no fields specified, nothing was updated\n", {}},
      {"role metadata, no field", {"update", "rm", k_role}, 0,
       "warning: no fields specified, nothing was updated\n", {}},
      {"owner not base64", {"update", "as", k_set, "-o", "A*=="}, 1, "",
       {"error: Invalid byte 42, offset 1."}},
      {"bad owner before a long description",
       {"update", "role", k_role, "-r", "rule -c roles -p Read", "-o", "A", "-d", long_text}, 1,
       "", {"error: Encoded text cannot have a 6-bit remainder."}},
      {"description of 101 bytes", {"update", "rm", k_role, "-d", long_text}, 1, "",
       {"error: Description must be 100 characters or less"}},
      {"description of 60 two-byte characters",
       {"update", "rb", k_binding, "-d", two_byte_text}, 1, "",
       {"error: Description must be 100 characters or less"}},
      {"duplicate permission",
       {"update", "r", k_role, "-r", "rule -c roles -p Read -p Read"}, 1, "",
       {"error: Duplicate permission 'Read' on collection 'roles'"}},
      {"label too long", {"update", "rb", k_binding, "-l", "k=" + long_text}, 1, "",
       {"error: Label value " + long_text + " is too long (101 > 100)"}},
      {"expiry not RFC 3339", {"update", "rb", k_binding, "--expires-at", "Never"}, 1, "",
       {"error: Invalid expires_at format (expected RFC3339 YYYY-MM-DDTHH:MM:SSZ): input "
        "contains invalid characters"}},
  };
  expect_runs_sending_nothing(cases);
}

TEST_P(UpdateDocumentsE2e, AccountSetCarriesExactlyTheGivenAccounts) {
  const QelCase cases[] = {
      {"three accounts", {"u", "as", k_set, "-a", bob_hex, "--accounts", alice_hex, "-a", bob_hex},
       0, "document was successfully updated\n", {}},
  };
  expect_runs(cases);
  // Only accounts is named, and the list keeps the given order with its duplicate (bob, alice,
  // bob); -a and --accounts append to the same list.
  EXPECT_EQ(mask_of(last_operation()), Paths{"accounts"});
  const auto document = last_document<sdk::model::AccountSet>();
  EXPECT_EQ(std::vector<std::string>(document.accounts().begin(), document.accounts().end()),
            (std::vector<std::string>{bob, alice, bob}));
}

TEST_P(UpdateDocumentsE2e, RoleUpdatesMergeRepeatedFields) {
  const QelCase cases[] = {
      {"rule and labels",
       {"update", "r", k_role, "-l", "team=a", "-r", "rule -c roles -p Read", "-l", "team=b", "-l",
        "x=y=z", "-n", "ops"},
       0, "document was successfully updated\n", {}},
  };
  expect_runs(cases);
  const auto operation = last_operation();
  EXPECT_EQ(operation.update_document().collection(), "roles");
  // Role updates set merge_repeated, unlike the account metadata update above.
  EXPECT_TRUE(operation.update_document().merge_repeated());
  // The mask reads name, rules, labels although labels came first and name last on the command
  // line; three -l options still name labels once.
  EXPECT_EQ(mask_of(operation), (Paths{"name", "rules", "labels"}));
  const auto role = last_document<sdk::Role>();
  ASSERT_EQ(role.rules_size(), 1);
  EXPECT_EQ(role.rules(0).collection(), "roles");
  // With team=a given before team=b, the later value wins.
  EXPECT_EQ(role.labels().at("team"), "b");
  // A label splits at its first '=', so x=y=z gives key x and value y=z.
  EXPECT_EQ(role.labels().at("x"), "y=z");

  // `update role` with no field is refused during argument parsing, whereas `update rm` with no
  // field only warns and exits 0.
  const UsageCase refused[] = {
      {{"update", "role", k_role}, "error: the following required arguments were not provided:"},
  };
  expect_usage_errors(refused);
}

TEST_P(UpdateDocumentsE2e, RoleBindingFields) {
  const QelCase cases[] = {
      {"offset expiry and maps",
       {"update", "rb", k_binding, "--expires-at", "2030-01-01T00:00:00+02:00", "--exps", "{}",
        "-a", R"({"n": 5, "ok": true})", "-r", k_role}, 0,
       "document was successfully updated\n", {}},
  };
  expect_runs(cases);
  const auto operation = last_operation();
  EXPECT_EQ(operation.update_document().collection(), "role-bindings");
  EXPECT_TRUE(operation.update_document().merge_repeated());
  // The empty map passed to --exps is still named in the mask, and the path order again differs
  // from the command-line order.
  EXPECT_EQ(mask_of(operation), (Paths{"role", "expressions", "expires_at", "attributes"}));
  const auto binding = last_document<sdk::RoleBinding>();
  // 2030-01-01T00:00:00+02:00 is 2029-12-31T22:00:00Z; 2030-01-01T00:00:00Z is 1893456000 s, minus
  // 7200 s gives 1893448800 s, stored as 1893448800000 ms.
  EXPECT_EQ(binding.expires_at(), 1893448800000u);
  EXPECT_EQ(binding.role(), role_bytes);
  // The JSON object's two entries arrive in their text order: 5 as an unsigned integer, true as a
  // bool.
  ASSERT_EQ(binding.attributes_size(), 2);
  EXPECT_EQ(binding.attributes(0).value().uint_value(), 5u);
  EXPECT_TRUE(binding.attributes(1).value().bool_value());

  // "never" names the field and leaves it absent, which removes a stored expiry.
  ASSERT_EQ(qel({"update", "role-binding", k_binding, "--expires-at", "never"}).status, 0);
  EXPECT_EQ(mask_of(last_operation()), Paths{"expires_at"});
  EXPECT_FALSE(last_document<sdk::RoleBinding>().has_expires_at());
}

TEST_P(UpdateDocumentsE2e, DeleteSendsOneOperationAndReportsOnStandardError) {
  // The id is given as 32 hex digits without hyphens, yet the report on standard error shows the
  // hyphenated form, k_binding.
  const QelCase cases[] = {
      {"binding by UUID without hyphens", {"delete", "rb", "1b2c3d4e5f6047188a9b0c1d2e3f4a5b"}, 0,
       "", {std::string("deleted ") + k_binding + " in role-bindings"}},
  };
  expect_runs(cases);
  // `d` is short for delete; no account set has the binding's id, so the command exits 1 with a
  // not-found error.
  const ChildResult missing = qel({"d", "account-set", k_binding});
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.err_lines(), std::vector<std::string>{"error: document not found"});
  // The assertions here require that the first recorded transaction is the first case's delete,
  // not the later not-found one.
  const auto removal = ledger.transactions()[0].request().data().document_operations();
  ASSERT_EQ(removal.operations_size(), 1);
  EXPECT_EQ(removal.operations(0).delete_document().collection(), "role-bindings");
  EXPECT_EQ(removal.operations(0).delete_document().primary_key().bytes_value(), binding_bytes);

  // A hex id is its bytes, shown in lower case; the empty text is the empty hex id.
  ASSERT_EQ(qel({"delete", "b", "01AB"}).err_lines(),
            std::vector<std::string>{"error: document not found"});
  // The ledger answered not found, yet the request was recorded: `b` selects banks and "01AB"
  // becomes the bytes 0x01 0xab.
  EXPECT_EQ(last_payload().data().document_operations().operations(0).delete_document()
                .primary_key().bytes_value(),
            std::string("\x01\xab", 2));
  EXPECT_EQ(last_payload().data().document_operations().operations(0).delete_document()
                .collection(),
            "banks");

  // "abc" has an odd number of digits and "zz" has no hex digits, so both are refused as argument
  // errors.
  const UsageCase refused[] = {
      {{"delete", "role", "abc"}, "error: invalid value 'abc' for '<ID>': id must be a uuid or hex"},
      {{"delete", "role", "zz"}, "error: invalid value 'zz' for '<ID>': id must be a uuid or hex"},
  };
  expect_usage_errors(refused);
}

// Instantiates the parameterised suite once for each transport.
QEL_OVER_BOTH_TRANSPORTS(UpdateDocumentsE2e);

}  // namespace
}  // namespace qel::test_support
