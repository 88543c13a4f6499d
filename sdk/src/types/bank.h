#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sdk/model/model.pb.h"
#include "sdk/src/account/account_id.h"
#include "sdk/src/collections/public_key.h"
#include "sdk/src/collections/resource_id.h"
#include "sdk/src/error/qel_error.h"
#include "sdk/src/types/bic_swift_code.h"
#include "sdk/src/types/country_code.h"
#include "sdk/src/format/describe.h"
#include "sdk/src/types/endpoint.h"

namespace qel {

// The kind of a bank's ledger account (wire CBDC = 0, DRM = 1).
enum class BankAccountType : std::uint8_t { CentralBankDigitalCurrency, DigitalRegulatedMoney };

// A bank's operational status (wire 0 to 3).
enum class BankStatus : std::uint8_t { Active, Pending, Suspended, Terminated };

// One ledger account of a bank.
struct BankAccount {
  AccountId id;
  BankAccountType account_type = BankAccountType::CentralBankDigitalCurrency;

  // InvalidAccountId for the id, then InvalidTransaction for a type other than 0 or 1.
  static Result<BankAccount> try_from(const sdk::model::BankAccountRef& wire);

  friend bool operator==(const BankAccount&, const BankAccount&) = default;
};

// A participant institution of the ledger.
struct Bank {
  ResourceId id;
  PublicKey owner;
  std::string short_name;
  std::string display_name;
  std::vector<BankAccount> accounts;
  BankStatus status = BankStatus::Active;
  CountryCode country_code;
  Endpoint endpoint;
  std::string logo_url;
  std::string description;
  BicSwiftCode bic_swift_code;

  // The accounts (first failure), then the status, country code, endpoint and BIC/SWIFT code in
  // that order; a status outside 0 to 3 or a code breaking its rule is InvalidTransaction.
  static Result<Bank> try_from(sdk::model::Bank wire);

  friend bool operator==(const Bank&, const Bank&) = default;
};

constexpr auto describe(Tag<BankAccountType>) {
  return choice("BankAccountType",
                unit("CentralBankDigitalCurrency", BankAccountType::CentralBankDigitalCurrency),
                unit("DigitalRegulatedMoney", BankAccountType::DigitalRegulatedMoney));
}

// Batch files name a status by its name alone.
constexpr auto describe(Tag<BankStatus>) {
  return name_alone_only(choice("BankStatus", unit("Active", BankStatus::Active),
                                unit("Pending", BankStatus::Pending),
                                unit("Suspended", BankStatus::Suspended),
                                unit("Terminated", BankStatus::Terminated)));
}

constexpr auto describe(Tag<BankAccount>) {
  return record("BankAccount", field("id", &BankAccount::id),
                field("account_type", &BankAccount::account_type));
}

constexpr auto describe(Tag<Bank>) {
  return record("Bank", field("id", &Bank::id), field("owner", &Bank::owner),
                field("short_name", &Bank::short_name),
                field("display_name", &Bank::display_name), field("accounts", &Bank::accounts),
                field("status", &Bank::status), field("country_code", &Bank::country_code),
                field("endpoint", &Bank::endpoint), field("logo_url", &Bank::logo_url),
                field("description", &Bank::description),
                field("bic_swift_code", &Bank::bic_swift_code));
}

}  // namespace qel
