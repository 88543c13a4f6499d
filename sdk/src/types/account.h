#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "sdk/src/account/account_id.h"
#include "sdk/src/error/qel_error.h"
#include "sdk/src/format/describe.h"
#include "sdk/transaction/transaction.pb.h"

namespace qel {

// The issuance figures of an issuance account.
struct Issuance {
  std::uint64_t balance = 0;             // issued_balance
  std::uint64_t issuance_accounts = 0;   // non_leaf_children
  std::uint64_t holding_accounts = 0;    // leaf_children
  std::uint64_t issuance_limit = 0;

  friend bool operator==(const Issuance&, const Issuance&) = default;
};

// A ledger account as printed: balances, instrument and, for an issuance account, its figures.
struct Account {
  AccountId id;
  std::uint64_t balance = 0;
  bool frozen = false;
  std::string code;
  std::string display_code;  // the account's own, not the instrument's
  std::uint32_t decimals = 0;
  std::uint64_t balance_limit = 0;
  std::optional<Issuance> issuance;

  // InvalidTransaction without an instrument (checked first), else InvalidAccountId for a bad id.
  static Result<Account> try_from(sdk::transaction::IndexedAccount wire);

  friend bool operator==(const Account&, const Account&) = default;
};

constexpr auto describe(Tag<Issuance>) {
  return record("Issuance", field("balance", &Issuance::balance),
                field("issuance_accounts", &Issuance::issuance_accounts),
                field("holding_accounts", &Issuance::holding_accounts),
                field("issuance_limit", &Issuance::issuance_limit));
}

constexpr auto describe(Tag<Account>) {
  return record("Account", field("id", &Account::id), field("balance", &Account::balance),
                field("frozen", &Account::frozen), field("code", &Account::code),
                field("display_code", &Account::display_code),
                field("decimals", &Account::decimals),
                field("balance_limit", &Account::balance_limit),
                field("issuance", &Account::issuance));
}

}  // namespace qel
