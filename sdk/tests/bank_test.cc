// Banks from their wire records: account references, status and the three checked codes.

#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "sdk/src/types/bank.h"
#include "sdk/src/types/convert_list.h"
#include "wire_builders.h"

namespace qel {
namespace {

using namespace qel::test_support;


// A wire bank whose every field is set and valid, so each failure case below differs from a
// known-good record only by its own change. The status SUSPENDED and the DRM account type are not
// defaults, so their mapping can be seen in the result.
sdk::model::Bank wire_bank() {
  sdk::model::Bank wire;
  // Sixteen bytes of one value, which the test expects to convert into a UUID id.
  wire.set_id(std::string(16, '\x11'));
  wire.set_owner("key");
  wire.set_short_name("ACME");
  wire.set_display_name("Acme Bank");
  auto* account = wire.add_accounts();
  account->set_account_id(k_leaf);
  account->set_account_type(sdk::model::BankAccountRef::DRM);
  wire.set_status(sdk::model::Bank::SUSPENDED);
  wire.set_country_code("US");
  wire.set_endpoint("https://Acme.example/api/");
  wire.set_bic_swift_code("ACMEUS33XXX");
  return wire;
}

TEST(BankTest, ConvertsEveryField) {
  auto bank = Bank::try_from(wire_bank());
  ASSERT_TRUE(bank.has_value());
  EXPECT_TRUE(bank->id.is_uuid());
  EXPECT_EQ(bank->owner.bytes, "key");
  ASSERT_EQ(bank->accounts.size(), 1u);
  EXPECT_EQ(bank->accounts[0].account_type, BankAccountType::DigitalRegulatedMoney);
  EXPECT_EQ(bank->status, BankStatus::Suspended);
  EXPECT_EQ(bank->endpoint.value(), "https://Acme.example/api/");
  EXPECT_EQ(bank->bic_swift_code.value(), "ACMEUS33XXX");

  // An all-default record still converts: it has no accounts, status 0 maps to Active, and an
  // empty country code is kept rather than refused.
  sdk::model::Bank empty;
  auto plain = Bank::try_from(empty);
  ASSERT_TRUE(plain.has_value());
  EXPECT_TRUE(plain->accounts.empty());
  EXPECT_EQ(plain->status, BankStatus::Active);
  EXPECT_EQ(plain->country_code.value(), "");
}

// Each case breaks one or more fields of the valid bank. Where several are broken, the error that
// comes back shows which check runs first.
TEST(BankTest, FailuresInConversionOrder) {
  struct Case {
    std::string name;
    sdk::model::Bank wire;
    QelError want;
  };
  std::vector<Case> cases;
  // Each case starts again from wire_bank(), so it differs from the valid record only by what
  // `change` does.
  auto add = [&](std::string name, auto change, QelError want) {
    auto wire = wire_bank();
    change(wire);
    cases.push_back({std::move(name), std::move(wire), std::move(want)});
  };
  using W = sdk::model::Bank;
  // Status values outside the enum's range are refused as invalid, whether above it or negative.
  add("status 4", [](W& w) { w.set_status(static_cast<W::BankStatus>(4)); }, invalid());
  add("status -1", [](W& w) { w.set_status(static_cast<W::BankStatus>(-1)); }, invalid());
  add("account type 2",
      [](W& w) {
        w.mutable_accounts(0)->set_account_type(
            static_cast<sdk::model::BankAccountRef::BankAccountType>(2));
      },
      invalid());
  // A short account id keeps its own error kind and is not folded into the generic invalid error.
  add("short account id", [](W& w) { w.mutable_accounts(0)->set_account_id(k_short); },
      QelError(AccountIdError::InvalidLen));
  // A bad second account together with a bad status gives the account error, so every account is
  // checked before the status.
  add("second account bad, status 7",
      [](W& w) {
        w.add_accounts()->set_account_id(k_unmarked);
        w.set_status(static_cast<W::BankStatus>(7));
      },
      QelError(AccountIdError::InvalidSpecialBits));
  // Country and endpoint both give the same generic error, so this case cannot tell their order
  // apart; the next two cases check each one alone.
  add("bad country, bad endpoint", [](W& w) {
        w.set_country_code("us");
        w.set_endpoint("nowhere");
      },
      invalid());
  add("bad endpoint", [](W& w) { w.set_endpoint("acme.example"); }, invalid());
  add("bad code", [](W& w) { w.set_bic_swift_code("ACMEUS3"); }, invalid());
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto bank = Bank::try_from(c.wire);
    ASSERT_FALSE(bank.has_value());
    EXPECT_EQ(bank.error(), c.want);
  }
  // Pins the text of the generic error that the cases above expect.
  EXPECT_EQ(invalid().to_string(), "Invalid transaction");
}

TEST(BankTest, AListFailsWithItsFirstBadBank) {
  std::vector<sdk::model::Bank> list{wire_bank(), wire_bank(), wire_bank()};
  EXPECT_EQ(try_from_list<Bank>(list)->size(), 3u);
  // The second bank fails with invalid() and the third with an account id error, so getting
  // invalid() back shows that conversion stops at the first bad bank.
  list[1].set_country_code("USA");
  list[2].mutable_accounts(0)->set_account_id("");
  EXPECT_EQ(try_from_list<Bank>(list), tl::unexpected(invalid()));
}

TEST(BankCodesTest, CountryCodes) {
  // A country code must be empty or exactly two ASCII capitals: lowercase, digits, three letters,
  // padding and a single letter fail, and so does "Ü" as a non-ASCII letter.
  constexpr std::pair<std::string_view, bool> k_cases[] = {
      {"US", true}, {"", true}, {"us", false}, {"U1", false}, {"USA", false}, {" US", false},
      {"US ", false}, {"U", false}, {"ÜS", false}};
  for (const auto& [text, ok] : k_cases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(CountryCode::try_from(std::string(text)).has_value(), ok);
  }
}

TEST(BankCodesTest, BicSwiftCodes) {
  // Accepted codes are empty or 8 or 11 characters long; 9, 10 and 12 fail. Lowercase, surrounding
  // white space, a trailing newline and a digit among the country letters also fail, while a digit
  // in the location part passes.
  constexpr std::pair<std::string_view, bool> k_cases[] = {
      {"DEUTDEFF", true},     {"DEUTDE2F", true},   {"DEUTDEFF500", true}, {"", true},
      {"DEUTDEFF5", false},   {"DEUTDEFF50", false}, {"deutdeff", false},  {" DEUTDEFF", false},
      {"DEUTDEFF\n", false},  {"DEUT1EFF", false},  {"DEUTDEFF5000", false}};
  for (const auto& [text, ok] : k_cases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(BicSwiftCode::try_from(std::string(text)).has_value(), ok);
  }
  // Both calls return the same object, so the pattern is compiled only once.
  EXPECT_EQ(&bic_regex(), &bic_regex());
}

TEST(BankCodesTest, EndpointsNeedASchemeAndAHost) {
  // Any scheme with a host passes, even without slashes as in "http:bank.example", and so do empty
  // text and padded text. A missing scheme, a scheme without a host, a port above 65535 or with a
  // letter, an IPv4 part above 255, an open IPv6 bracket, a file URL with an empty host and a
  // scheme starting with a digit all fail.
  constexpr std::pair<std::string_view, bool> k_cases[] = {
      {"https://Bank.example/API/", true},
      {"", true},
      {"  https://bank.example/api  ", true},
      {"http://user:pw@bank.example:8443/x?q=1#f", true},
      {"http://127.0.0.1:80", true},
      {"http://[::1]:8080/", true},
      {"http:bank.example", true},
      {"grpc://bank.example", true},
      {"file://server/share", true},
      {"bank.example", false},
      {"bank.example/api", false},
      {"localhost:8080", false},
      {"mailto:ops@bank.example", false},
      {"http://", false},
      {"https://:443/", false},
      {"http://bank example/", false},
      {"http://bank.example:99999/", false},
      {"http://bank.example:8o/", false},
      {"http://1.2.3.256/", false},
      {"http://[::1/", false},
      {"file:///etc/passwd", false},
      {"1http://bank.example", false},
      {"foo:/path", false},
  };
  for (const auto& [text, ok] : k_cases) {
    SCOPED_TRACE(text);
    auto endpoint = Endpoint::try_from(std::string(text));
    EXPECT_EQ(endpoint.has_value(), ok);
    if (endpoint) {
      // The value is stored exactly as given, with surrounding spaces and letter case kept.
      EXPECT_EQ(endpoint->value(), text);
    }
  }
}

}  // namespace
}  // namespace qel
