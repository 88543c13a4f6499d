/*
 * Converts a wire bank record into a Bank. Each ledger account, the status range and the three
 * checked text codes (country, endpoint, BIC/SWIFT) are validated in order, and the first failure
 * is returned.
 */
#include "sdk/src/types/bank.h"

namespace qel {

Result<BankAccount> BankAccount::try_from(const sdk::model::BankAccountRef& wire) {
  auto id = AccountId::try_from_be_slice(wire.account_id());
  if (!id) return fail(id.error());
  switch (wire.account_type()) {
    // The wire number maps to the enum explicitly, so reordering the enum cannot change how wire
    // values are read.
    case 0:
      return BankAccount{*id, BankAccountType::CentralBankDigitalCurrency};
    case 1:
      return BankAccount{*id, BankAccountType::DigitalRegulatedMoney};
    default:
      return fail(QelError::invalid_transaction());
  }
}

Result<Bank> Bank::try_from(sdk::model::Bank wire) {
  Bank bank;
  // The id is taken from the bytes without a failure path, unlike the account ids.
  bank.id = ResourceId::from_bytes(wire.id());
  bank.owner = PublicKey{std::move(*wire.mutable_owner())};
  bank.short_name = std::move(*wire.mutable_short_name());
  bank.display_name = std::move(*wire.mutable_display_name());
  bank.accounts.reserve(static_cast<std::size_t>(wire.accounts_size()));
  for (const auto& ref : wire.accounts()) {
    auto account = BankAccount::try_from(ref);
    // One bad account fails the whole bank; the accounts already converted are discarded.
    if (!account) return fail(std::move(account.error()));
    bank.accounts.push_back(*account);
  }
  const int status = wire.status();
  // The status is range-checked as an int before the cast, so the cast never yields a value
  // outside the four members; for example, 4 or -1 fails.
  if (status < 0 || status > 3) return fail(QelError::invalid_transaction());
  bank.status = static_cast<BankStatus>(status);
  auto country = CountryCode::try_from(std::move(*wire.mutable_country_code()));
  if (!country) return fail(std::move(country.error()));
  bank.country_code = std::move(*country);
  auto endpoint = Endpoint::try_from(std::move(*wire.mutable_endpoint()));
  if (!endpoint) return fail(std::move(endpoint.error()));
  bank.endpoint = std::move(*endpoint);
  bank.logo_url = std::move(*wire.mutable_logo_url());
  bank.description = std::move(*wire.mutable_description());
  auto bic = BicSwiftCode::try_from(std::move(*wire.mutable_bic_swift_code()));
  if (!bic) return fail(std::move(bic.error()));
  bank.bic_swift_code = std::move(*bic);
  return bank;
}

}  // namespace qel
