// `qel create bank`: the bank value arguments as the command line reads them, the stored bank
// document, and the notes for a bank that exists.

#include <gtest/gtest.h>

#include "protos/src/service_methods.h"
#include "sdk/model/model.pb.h"
#include "tests/e2e/create_fixture.h"

namespace qel::test_support {
namespace {

using CreateBanksE2e = CreateE2e;

// Instantiates every test below twice, once over gRPC and once over HTTP, with the transport's
// name as the suffix of each test's name.
QEL_OVER_BOTH_TRANSPORTS(CreateBanksE2e);
using sdk::model::Bank;
using sdk::model::BankAccountRef;

// Builds the one error line the parser prints for a refused value. For example, invalid("P",
// "--country-code <COUNTRY_CODE>", reason) gives "error: invalid value 'P' for '--country-code
// <COUNTRY_CODE>': " followed by the reason.
std::string invalid(const std::string& value, const std::string& option,
                    const std::string& reason) {
  return "error: invalid value '" + value + "' for '" + option + "': " + reason;
}

// Every case is refused while the arguments are read, and the fixture helper checks that the
// ledger recorded no transaction.
TEST_P(CreateBanksE2e, ValueParsersRefuseBeforeAnythingIsSent) {
  const std::string account = "--account <ACCOUNTS>";
  // The BIC cases cover lowercase letters, lengths of 7, 9 and 10, and a digit inside the first
  // six characters ("ABC1EFGH"). Each of them gets this same reason.
  const std::string bic_reason =
      "invalid BIC format (expected 8 or 11 chars: A-Z{6} + A-Z0-9{2} + optional A-Z0-9{3})";
  const std::string country_reason = "country_code must be ISO-3166 alpha-2 (2 uppercase letters)";
  // An account needs a colon between type and id. Account type and status are matched exactly, so
  // a leading blank (" cbdc", " active") fails. A country code needs exactly two uppercase
  // letters, so "pl", "POL" and "P" all fail.
  const UsageCase cases[] = {
      {{"create", "bank", "-a", "cbdc"}, invalid("cbdc", account, "missing account_id")},
      {{"create", "bank", "-a", ""}, invalid("", account, "missing account_id")},
      {{"create", "bank", "-a", " cbdc:01"},
       invalid(" cbdc:01", account, "invalid account_type ' cbdc': no match found")},
      {{"create", "bank", "-a", "visa:12"},
       invalid("visa:12", account, "invalid account_type 'visa': no match found")},
      {{"create", "bank", "--status", "inactive"},
       invalid("inactive", "--status <STATUS>", "invalid status: no match found")},
      {{"create", "bank", "--status", " active"},
       invalid(" active", "--status <STATUS>", "invalid status: no match found")},
      {{"create", "bank", "--endpoint", "bank.example/api"},
       invalid("bank.example/api", "--endpoint <ENDPOINT>",
               "invalid endpoint URL 'bank.example/api': relative URL without a base")},
      {{"create", "bank", "--endpoint", " localhost:8080 "},
       invalid(" localhost:8080 ", "--endpoint <ENDPOINT>",
               "endpoint URL must include scheme and host")},
      {{"create", "bank", "--endpoint", "mailto:ops@bank.example"},
       invalid("mailto:ops@bank.example", "--endpoint <ENDPOINT>",
               "endpoint URL must include scheme and host")},
      {{"create", "bank", "--bsc", "abcdefgh"},
       invalid("abcdefgh", "--bic-swift-code <BIC_SWIFT_CODE>", bic_reason)},
      {{"create", "bank", "--bsc", "ABCDEFG"},
       invalid("ABCDEFG", "--bic-swift-code <BIC_SWIFT_CODE>", bic_reason)},
      {{"create", "bank", "--bsc", "ABCDEFGH1"},
       invalid("ABCDEFGH1", "--bic-swift-code <BIC_SWIFT_CODE>", bic_reason)},
      {{"create", "bank", "--bsc", "ABCDEFGH12"},
       invalid("ABCDEFGH12", "--bic-swift-code <BIC_SWIFT_CODE>", bic_reason)},
      {{"create", "bank", "--bsc", "ABC1EFGH"},
       invalid("ABC1EFGH", "--bic-swift-code <BIC_SWIFT_CODE>", bic_reason)},
      {{"create", "bank", "--cc", "pl"},
       invalid("pl", "--country-code <COUNTRY_CODE>", country_reason)},
      {{"create", "bank", "--cc", "POL"},
       invalid("POL", "--country-code <COUNTRY_CODE>", country_reason)},
      {{"create", "bank", "--cc", "P"}, invalid("P", "--country-code <COUNTRY_CODE>", country_reason)},
      {{"create", "bank", "--id", "not-a-uuid"},
       "error: invalid value 'not-a-uuid' for '--id <ID>': invalid character: expected an optional "
       "prefix of `urn:uuid:` followed by [0-9a-fA-F-], found `n` at 1"},
  };
  expect_usage_errors(cases);
}

// With no options, the bank gets a fresh random id, the signer's public key as owner, no accounts
// and ACTIVE status, and every text field stays empty.
TEST_P(CreateBanksE2e, WithoutOptionsABankOfTheSigner) {
  const ChildResult result = qel({"create", "bank"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.err_lines(), std::vector<std::string>{"Created banks resource:"});
  const Bank bank = last_document<Bank>();
  // Stdout carries only the new id in hyphenated form; the "Created" note goes to stderr.
  EXPECT_EQ(result.out, uuid_of(bank.id()) + "\n");
  EXPECT_EQ(bank.id().size(), 16u);
  EXPECT_EQ(static_cast<unsigned char>(bank.id()[6]) >> 4, 4);  // a version-4 UUID
  EXPECT_EQ(bank.owner(), signer_key);
  EXPECT_EQ(bank.accounts_size(), 0);
  EXPECT_EQ(bank.status(), Bank::ACTIVE);
  for (const std::string* text : {&bank.short_name(), &bank.display_name(), &bank.country_code(),
                                  &bank.endpoint(), &bank.logo_url(), &bank.description(),
                                  &bank.bic_swift_code()}) {
    EXPECT_EQ(*text, "");
  }
}

// Uses "b" for the bank noun and the short option aliases. An account id in hex becomes raw bytes
// ("abc123" gives ab c1 23), and a UUID id becomes its 16 bytes. Type names match in any case
// ("CBDC", "Drm"). Country code, endpoint and BIC are trimmed, while the description is kept
// exactly as typed.
TEST_P(CreateBanksE2e, EveryOptionReachesTheDocument) {
  const std::string id = "67e55044-10b1-426f-9247-bb680e5fe0c8";
  const ChildResult result =
      qel({"create", "b", "-i", id, "-o", "AQID", "--sn", "Short", "--dn", "Display", "-a",
           "CBDC:abc123", "-a", "Drm:" + id, "-a", "cbdc:", "--status", "SUSPENDED", "--cc",
           " US ", "--endpoint", "  https://bank.example:8443/api  ", "--lu", "https://l/x.png",
           "--description", "  as typed  ", "--bsc", " ABCDEFGH123 "});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.out, id + "\n");
  const Bank bank = last_document<Bank>();
  EXPECT_EQ(hex_of(bank.id()), "67e5504410b1426f9247bb680e5fe0c8");
  // The -o value is read as base64: "AQID" decodes to the three bytes 01 02 03.
  EXPECT_EQ(bank.owner(), "\x01\x02\x03");
  EXPECT_EQ(bank.short_name(), "Short");
  EXPECT_EQ(bank.display_name(), "Display");
  ASSERT_EQ(bank.accounts_size(), 3);
  EXPECT_EQ(bank.accounts(0).account_type(), BankAccountRef::CBDC);
  EXPECT_EQ(bank.accounts(0).account_id(), "\xab\xc1\x23");
  EXPECT_EQ(bank.accounts(1).account_type(), BankAccountRef::DRM);
  EXPECT_EQ(hex_of(bank.accounts(1).account_id()), "67e5504410b1426f9247bb680e5fe0c8");
  // "cbdc:" with nothing after the colon is kept with an empty id, unlike "cbdc" without a colon,
  // which the parser refuses.
  EXPECT_EQ(bank.accounts(2).account_id(), "");
  EXPECT_EQ(bank.status(), Bank::SUSPENDED);
  EXPECT_EQ(bank.country_code(), "US");
  EXPECT_EQ(bank.endpoint(), "https://bank.example:8443/api");
  EXPECT_EQ(bank.logo_url(), "https://l/x.png");
  EXPECT_EQ(bank.description(), "  as typed  ");
  EXPECT_EQ(bank.bic_swift_code(), "ABCDEFGH123");

  // Blank values are present but empty; the other aliases of the names.
  ASSERT_EQ(qel({"create", "bank", "--name", "N", "--logo", "L", "--endpoint", "   ", "--cc", "",
                 "--bic-swift-code", "", "--status", "Terminated"})
                .status,
            0);
  // A whitespace-only endpoint and an empty country code and BIC are accepted and stored empty.
  // "--name" and "--logo" set short name and logo URL, and "Terminated" matches its status in any
  // case.
  const Bank blank = last_document<Bank>();
  EXPECT_EQ(blank.short_name(), "N");
  EXPECT_EQ(blank.logo_url(), "L");
  EXPECT_EQ(blank.endpoint(), "");
  EXPECT_EQ(blank.country_code(), "");
  EXPECT_EQ(blank.status(), Bank::TERMINATED);
}

// The parser lets "type:id" through and the id is converted afterwards. An odd number of hex
// digits ("abc") or a second colon then ends the run with status 1. A valid account before the bad
// one does not cause anything to be sent.
TEST_P(CreateBanksE2e, AnAccountIdThatIsNeitherUuidNorHexSendsNothing) {
  const QelCase cases[] = {
      {"odd hex", {"create", "bank", "-a", "cbdc:01", "-a", "drm:abc"}, 1, "",
       {"error: id must be a uuid or hex"}},
      {"colon in id", {"create", "bank", "-a", "drm:a:b"}, 1, "",
       {"error: id must be a uuid or hex"}},
  };
  expect_runs(cases);
}

// Creating a bank whose id already exists is not an error: the status is 0 and the note goes to
// stderr, with or without -e. The unchanged transaction count shows the client looked the bank up
// and stopped before submitting.
TEST_P(CreateBanksE2e, AnExistingBankIsANoteEitherWay) {
  const std::string id = "0b6b4a3c-4e0b-4a0e-9d54-2c1f5c8b7a61";
  ASSERT_EQ(qel({"create", "bank", "--id", id}).status, 0);
  const std::size_t stored = transaction_count();
  const QelCase cases[] = {
      {"asked first", {"create", "bank", "--id", id}, 0, "", {"bank " + id + " exists already"}},
      {"with the flag", {"create", "bank", "-e", "--id", id}, 0, "",
       {"bank " + id + " exists already"}},
  };
  expect_runs(cases);
  EXPECT_EQ(transaction_count(), stored);

  // When the question fails the create goes on, and the ledger's refusal is the note.
  ledger.faults().add(std::string(protos::k_query_get_bank.path),
                      fail_with(grpc::StatusCode::UNAVAILABLE, "down"));
  const ChildResult refused = qel({"create", "bank", "--id", id});
  EXPECT_EQ(refused.status, 0);
  EXPECT_EQ(refused.out, "");
  EXPECT_EQ(refused.err_lines(), std::vector<std::string>{"document already exists"});
  EXPECT_EQ(last_response().error().code(), sdk::transaction::TransactionError::ALREADY_EXISTS);
}

}  // namespace
}  // namespace qel::test_support
