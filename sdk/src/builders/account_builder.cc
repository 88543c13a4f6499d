/*
 * Fluent setters record the fields of a ledger account to create, and each call overwrites what
 * the same setter stored before. to_create_ledger_account is a friend that takes the builder by
 * value. It copies those fields into a CreateLedgerAccount record and moves the instrument out.
 */
#include "sdk/src/builders/account_builder.h"

#include <utility>

namespace qel {

AccountBuilder& AccountBuilder::parent(const AccountId& id) {
  parent_ = id;
  return *this;
}

AccountBuilder& AccountBuilder::instrument(std::string code, std::uint32_t decimal_places,
                                           std::optional<std::string> description,
                                           std::optional<std::string> display_code) {
  sdk::transaction::Instrument instrument;
  // This must run before `code` is moved on the next line, because with no display code the
  // fallback copies `code`, which would then be a moved-from string. Example: instrument("EUR", 2,
  // nullopt, nullopt) gives "EUR" as both code and display code, and an empty description.
  instrument.set_display_code(display_code ? std::move(*display_code) : code);
  instrument.set_code(std::move(code));
  instrument.set_decimal_places(decimal_places);
  instrument.set_description(description ? std::move(*description) : std::string());
  instrument_ = std::move(instrument);
  return *this;
}

AccountBuilder& AccountBuilder::balance_limit(std::uint64_t limit) {
  balance_limit_ = limit;
  return *this;
}

AccountBuilder& AccountBuilder::issuance_limit(std::uint64_t limit) {
  issuance_limit_ = limit;
  return *this;
}

AccountBuilder& AccountBuilder::issuance(bool issuance) {
  issuance_ = issuance;
  return *this;
}

AccountBuilder& AccountBuilder::frozen(bool frozen) {
  frozen_ = frozen;
  return *this;
}

sdk::transaction::CreateLedgerAccount to_create_ledger_account(AccountBuilder builder) {
  sdk::transaction::CreateLedgerAccount account;
  account.set_parent_id(builder.parent_ ? builder.parent_->to_bytes() : std::string());
  account.set_issuance(builder.issuance_);
  account.set_frozen(builder.frozen_);
  // Touching mutable_instrument only when an instrument was set keeps the field absent. Calling it
  // every time would send an empty instrument.
  if (builder.instrument_) *account.mutable_instrument() = std::move(*builder.instrument_);
  account.set_balance_limit(builder.balance_limit_);
  account.set_issuance_limit(builder.issuance_limit_);
  // Commit settings have a transaction of their own; a new account starts at the ledger's
  // default of one commit and no tiers.
  account.set_min_commits(0);
  return account;
}

}  // namespace qel
