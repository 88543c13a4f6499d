// `qel create account`, `account-metadata` and `account-set`: ledger accounts with their
// metadata, stored documents, and the notes for what exists already.

#include <gtest/gtest.h>

#include "protos/src/codec.h"
#include "protos/src/insert.h"
#include "sdk/model/model.pb.h"
#include "codecs/src/uuid.h"
#include "tests/e2e/create_fixture.h"

namespace qel::test_support {
namespace {

using CreateAccountsE2e = CreateE2e;

// Each TEST_P below is instantiated through this macro, once for each transport it supplies,
// against the same expectations.
QEL_OVER_BOTH_TRANSPORTS(CreateAccountsE2e);

// A root account takes its instrument from --code and --decimals; every unset limit and threshold
// stays zero, no parent id is set, and the display code falls back to the code when none is given.
TEST_P(CreateAccountsE2e, RootAccountCarriesItsInstrument) {
  const ChildResult result = qel({"create", "account", "--code", "EUR", "--decimals", "2"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.err_lines(), std::vector<std::string>{"Created ledger account"});
  const auto created = last_response().account_created();
  // stdout holds only the new account id in hex, as the ledger's response reported it.
  EXPECT_EQ(result.out, hex_of(created) + "\n");
  const auto account = last_payload().data().create_ledger_account();
  EXPECT_EQ(account.parent_id(), "");
  EXPECT_FALSE(account.issuance());
  EXPECT_FALSE(account.frozen());
  EXPECT_EQ(account.instrument().code(), "EUR");
  EXPECT_EQ(account.instrument().decimal_places(), 2u);
  EXPECT_EQ(account.instrument().description(), "");
  EXPECT_EQ(account.instrument().display_code(), "EUR");
  EXPECT_EQ(account.balance_limit(), 0u);
  EXPECT_EQ(account.issuance_limit(), 0u);
  EXPECT_EQ(account.min_commits(), 0u);
  EXPECT_EQ(account.commit_thresholds_size(), 0);

  // The same command through abbreviated subcommand and option forms; -i makes it an issuance
  // account, and the issuance limit, description and display code are carried as given.
  ASSERT_EQ(qel({"create", "la", "--cs", "CHF", "-d", "0", "--desc", "Franc", "--dc", "chf-1",
                 "--il", "500", "-i"})
                .status,
            0);
  const auto named = last_payload().data().create_ledger_account();
  EXPECT_EQ(named.instrument().description(), "Franc");
  EXPECT_EQ(named.instrument().display_code(), "chf-1");
  EXPECT_EQ(named.issuance_limit(), 500u);
  EXPECT_TRUE(named.issuance());
}

TEST_P(CreateAccountsE2e, ChildAccountWithItsMetadataDocument) {
  // A parent account plus metadata options makes two transactions, the account first and then its
  // metadata document, keyed by the new account id and owned by the signer; the child carries no
  // instrument of its own.
  const ChildResult result = qel({"create", "account", "--parent-account", root_hex, "-f", "-l",
                                  "1000", "--name", "Carol", "--pn", "C."});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.err_lines(),
            std::vector<std::string>{"Created account and account-metadata resource:"});
  const auto transactions = ledger.transactions();
  ASSERT_EQ(transactions.size(), 2u);
  const std::string created = transactions[0].response().account_created();
  EXPECT_EQ(result.out, hex_of(created) + "\n");
  const auto account = transactions[0].request().data().create_ledger_account();
  EXPECT_EQ(account.parent_id(), root);
  EXPECT_TRUE(account.frozen());
  EXPECT_EQ(account.balance_limit(), 1000u);
  EXPECT_FALSE(account.has_instrument());
  const auto document = last_document<sdk::model::AccountMetadata>();
  EXPECT_EQ(document.id(), created);
  EXPECT_EQ(document.owner(), signer_key);
  EXPECT_EQ(document.name(), "Carol");
  EXPECT_EQ(document.public_name(), "C.");
  EXPECT_EQ(document.isin(), "");

  // Without a metadata option only the account is made.
  const ChildResult bare = qel({"create", "account", "--pa", root_hex});
  EXPECT_EQ(bare.status, 0);
  EXPECT_EQ(bare.err_lines(), std::vector<std::string>{"Created ledger account"});
  EXPECT_EQ(bare.out, hex_of(last_response().account_created()) + "\n");
  // Two transactions from the first run and one from the bare run.
  EXPECT_EQ(transaction_count(), 3u);
}

TEST_P(CreateAccountsE2e, GivenIdOfAnExistingAccountCreatesNoAccount) {
  // The cases run in order on one ledger: the second stores the metadata for alice, so the third
  // finds it and is refused; stdout gets alice's id only when a document was made.
  const QelCase existing[] = {
      {"no metadata",
       {"create", "account", "--id", alice_hex},
       0,
       "",
       {"ledger account " + alice_hex + " exists already"}},
      // The account is not built, so the missing instrument does not matter.
      {"with a name",
       {"create", "account", "--id", alice_hex, "--name", "Alice"},
       0,
       alice_hex + "\n",
       {"ledger account " + alice_hex + " exists already",
        "Created account and account-metadata resource:"}},
      {"its metadata exists too",
       {"create", "account", "--id", alice_hex, "--name", "Alice"},
       0,
       "",
       {"ledger account " + alice_hex + " exists already", "document already exists"}},
  };
  expect_runs(existing);
  EXPECT_EQ(transaction_count(), 2u);  // the stored document and the refused second one
  EXPECT_EQ(last_document<sdk::model::AccountMetadata>().id(), alice);

  // An unknown id is looked up, then a new account is made under the ledger's own id.
  const std::string unknown = "07000000000000000000000000000000";
  // --id names no existing account, so the printed id is the one the ledger's response gives, not
  // the one passed in.
  const ChildResult fresh = qel({"create", "account", "--id", unknown, "--code", "USD", "-d", "2"});
  EXPECT_EQ(fresh.status, 0);
  EXPECT_EQ(fresh.err_lines(), std::vector<std::string>{"Created ledger account"});
  EXPECT_EQ(fresh.out, hex_of(last_response().account_created()) + "\n");
  EXPECT_NE(fresh.out, unknown + "\n");
}

TEST_P(CreateAccountsE2e, NewAccountIdIsPrintedEvenWhenItsMetadataExists) {
  // The ledger gives the next root the index after the seeded one.
  std::string next_root_id = root;
  next_root_id[0] = static_cast<char>(next_root_id[0] + 1);
  const std::string next_root = hex_of(next_root_id);
  sdk::model::AccountMetadata taken;
  taken.set_id(next_root_id);
  sdk::DocumentOperations operations;
  *operations.add_operations() = protos::insert(taken);
  // The seeding must succeed, or the collision below would not happen.
  ASSERT_TRUE(ledger.seed_documents(operations).has_value());

  const ChildResult result =
      qel({"create", "account", "--code", "USD", "--decimals", "2", "--name", "Dave"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.err_lines(), std::vector<std::string>{"document already exists"});
  // The account id is printed although the only note is the refused document.
  EXPECT_EQ(result.out, next_root + "\n");
}

TEST_P(CreateAccountsE2e, AccountOptionErrors) {
  const QelCase refused[] = {
      {"no instrument", {"create", "account"}, 1, "", {"error: Instrument code missing"}},
  };
  // Refused after parsing with status 1, unlike the argument-parser refusals below.
  expect_runs(refused);
  // Without a key file there is no signer to own the document: nothing is built or sent.
  const ChildResult unsigned_run =
      sandbox.run({"-s", ledger.address(), "--no-tls", "create", "account-metadata", "-n", "x"});
  EXPECT_EQ(unsigned_run.status, 1);
  EXPECT_EQ(unsigned_run.err_lines(), std::vector<std::string>{"error: signer missing"});

  // Argument-parser refusals: --code, --decimals and --description need what they are given with,
  // --parent-account excludes --code, --decimals must fit 32 bits (4294967296 is 2^32), --owner
  // must be base64, a comma list in one --accounts is refused, and --id wants 32 hex digits.
  const UsageCase cases[] = {
      {{"create", "account", "--code", "USD"},
       "error: the following required arguments were not provided:"},
      {{"create", "account", "--decimals", "2"},
       "error: the following required arguments were not provided:"},
      {{"create", "account", "--description", "x"},
       "error: the following required arguments were not provided:"},
      {{"create", "account", "--parent-account", root_hex, "--code", "USD", "--decimals", "2"},
       "error: the argument '--parent-account <PARENT_ACCOUNT>' cannot be used with '--code "
       "<CODE>'"},
      {{"create", "account", "--code", "USD", "--decimals", "4294967296"},
       "error: invalid value '4294967296' for '--decimals <DECIMALS>': number too large to fit in "
       "target type"},
      {{"create", "account", "--code", "USD", "-d", "2", "--owner", "!!"},
       "error: invalid value '!!' for '--owner <OWNER>': Invalid byte 33, offset 0."},
      {{"create", "account-set", "-a", alice_hex + "," + bob_hex},
       "error: invalid value '" + alice_hex + "," + bob_hex +
           "' for '--accounts <ACCOUNTS>': invalid length for raw ID byte slice"},
      {{"create", "account-metadata", "--id", "1234"},
       "error: invalid value '1234' for '--id <ID>': invalid length: expected length 32 for simple "
       "format, found 4"},
  };
  expect_usage_errors(cases);
  // None of the refused runs sent a transaction.
  EXPECT_EQ(transaction_count(), 0u);
}

TEST_P(CreateAccountsE2e, AccountMetadataDocument) {
  // Without --id the document gets a fresh id, printed as a uuid on stdout.
  const ChildResult result = qel({"create", "a", "-n", "Erin", "--image", "https://i/e.png",
                                  "--isin", "XS1", "--dti", "D1", "--issuer-bank-id", "B1"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.err_lines(), std::vector<std::string>{"Created account-metadata resource:"});
  const auto document = last_document<sdk::model::AccountMetadata>();
  EXPECT_EQ(result.out, format_uuid(*uuid_from_bytes(document.id())) + "\n");
  EXPECT_EQ(document.id()[6] >> 4, 4);  // a new random version-4 id
  EXPECT_EQ(document.owner(), signer_key);
  EXPECT_EQ(document.name(), "Erin");
  EXPECT_EQ(document.profile_image_url(), "https://i/e.png");
  EXPECT_EQ(document.isin(), "XS1");
  EXPECT_EQ(document.dti(), "D1");
  EXPECT_EQ(document.issuer_bank_id(), "B1");
  EXPECT_EQ(document.public_name(), "");
}

TEST_P(CreateAccountsE2e, AccountSetAndItsExistsNote) {
  // The id is given in braces in the first case and bare in the second; both name the same
  // document.
  const std::string id = "67e55044-10b1-426f-9247-bb680e5fe0c8";
  const QelCase cases[] = {
      {"created",
       {"create", "account-set", "-i", "{" + id + "}", "-a", alice_hex, "-a", bob_hex, "-a",
        alice_hex, "-o", "AQID"},
       0,
       id + "\n",
       {"Created account-sets resource:"}},
      {"exists", {"create", "as", "--id", id, "-e"}, 0, "", {"document already exists"}},
  };
  // Only the first case runs here, so the stored document is checked before the second case adds a
  // refused one.
  expect_runs(std::span(cases, 1));
  const auto document = last_document<sdk::model::AccountSet>();
  EXPECT_EQ(hex_of(document.id()), "67e5504410b1426f9247bb680e5fe0c8");
  // -o AQID is base64 for the bytes 1, 2, 3.
  EXPECT_EQ(document.owner(), "\x01\x02\x03");
  ASSERT_EQ(document.accounts_size(), 3);
  EXPECT_EQ(document.accounts(0), alice);
  EXPECT_EQ(document.accounts(1), bob);
  // Accounts keep the order given, and the repeated alice is kept.
  EXPECT_EQ(document.accounts(2), alice);
  expect_runs(std::span(cases + 1, 1));
  // The second run's refusal is the ledger's ALREADY_EXISTS error, shown as a note with status 0.
  EXPECT_EQ(last_response().error().code(), sdk::transaction::TransactionError::ALREADY_EXISTS);
}

}  // namespace
}  // namespace qel::test_support
