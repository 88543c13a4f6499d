#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "sdk/src/account/account_id.h"
#include "sdk/transaction/transaction.pb.h"

namespace qel {

// A ledger account to create. New: a root with no instrument, limits 0, not an issuance
// account, not frozen. Each setter replaces its field and returns the builder.
class AccountBuilder {
 public:
  // Makes the account a child of `id`.
  AccountBuilder& parent(const AccountId& id);
  // The instrument {code, decimal places, the description or empty text, the display code or a
  // copy of the code}; replaces an instrument set before.
  AccountBuilder& instrument(std::string code, std::uint32_t decimal_places,
                             std::optional<std::string> description,
                             std::optional<std::string> display_code);
  AccountBuilder& balance_limit(std::uint64_t limit);
  AccountBuilder& issuance_limit(std::uint64_t limit);
  AccountBuilder& issuance(bool issuance);
  AccountBuilder& frozen(bool frozen);

  const std::optional<AccountId>& parent() const { return parent_; }
  const std::optional<sdk::transaction::Instrument>& instrument() const { return instrument_; }
  std::uint64_t balance_limit() const { return balance_limit_; }
  std::uint64_t issuance_limit() const { return issuance_limit_; }
  bool issuance() const { return issuance_; }
  bool frozen() const { return frozen_; }

 private:
  friend sdk::transaction::CreateLedgerAccount to_create_ledger_account(AccountBuilder builder);

  std::optional<AccountId> parent_;
  std::optional<sdk::transaction::Instrument> instrument_;
  std::uint64_t balance_limit_ = 0;
  std::uint64_t issuance_limit_ = 0;
  bool issuance_ = false;
  bool frozen_ = false;
};

// The wire record: parent id bytes (empty for a root), the flags, the instrument when set, the
// limits, and always min_commits 0 with no commit thresholds.
sdk::transaction::CreateLedgerAccount to_create_ledger_account(AccountBuilder builder);

}  // namespace qel
