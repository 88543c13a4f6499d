#pragma once

// `find account-metadata`: account-metadata documents matching one filter; and the records of
// `find balances`: the account ids read from standard input and the balances printed.

#include <cstdint>
#include <optional>
#include <string>

#include "qel_cli/src/cli_error.h"
#include "qel_cli/src/commands/command_line.h"
#include "sdk/src/account/account_id.h"
#include "sdk/src/builders/page_builder.h"
#include "sdk/src/collections/public_key.h"
#include "sdk/src/format/format.h"

namespace qel::cli {
class Context;
}

namespace qel::cli::find::accounts {

struct FindAccountArgs {
  std::optional<std::string> name;
  std::optional<std::string> public_name;
  std::optional<PublicKey> owner;
  std::optional<std::string> isin;
  std::optional<std::string> dti;
  std::optional<std::string> issuer_bank_id;
  Format format = Format::Raw;
};
// Only these keys: in files an element holding an `id` as well is an update of the metadata.
constexpr auto describe(Tag<FindAccountArgs>) {
  return known_keys_only(record("FindAccountArgs", field("name", &FindAccountArgs::name),
                                field("public_name", &FindAccountArgs::public_name),
                                field("owner", &FindAccountArgs::owner),
                                field("isin", &FindAccountArgs::isin),
                                field("dti", &FindAccountArgs::dti),
                                field("issuer_bank_id", &FindAccountArgs::issuer_bank_id),
                                defaulted(field("format", &FindAccountArgs::format))));
}

// Each filter option excludes the five others.
template <class O>
constexpr O excluding_other_filters(O option, std::string_view self) {
  for (std::string_view other :
       {"--name", "--public-name", "--owner", "--isin", "--dti", "--issuer-bank-id"}) {
    if (other != self) option = option.conflicts_with(other);
  }
  return option;
}

constexpr auto command_line(Tag<FindAccountArgs>) {
  return command<FindAccountArgs>("account-metadata", "Find account metadata record(s)")
      .alias("a")
      .args(excluding_other_filters(
                option(&FindAccountArgs::name, "--name").short_name('n').help("Set name filter"),
                "--name"),
            excluding_other_filters(option(&FindAccountArgs::public_name, "--public-name")
                                        .help("Set public-name filter"),
                                    "--public-name"),
            excluding_other_filters(
                option(&FindAccountArgs::owner, "--owner").short_name('o').help("Set owner filter"),
                "--owner"),
            excluding_other_filters(
                option(&FindAccountArgs::isin, "--isin").help("Set ISIN filter (exact match)"),
                "--isin"),
            excluding_other_filters(
                option(&FindAccountArgs::dti, "--dti").help("Set DTI filter (exact match)"),
                "--dti"),
            excluding_other_filters(option(&FindAccountArgs::issuer_bank_id, "--issuer-bank-id")
                                        .help("Set Issuer Bank Id filter (exact match)"),
                                    "--issuer-bank-id"),
            option(&FindAccountArgs::format, "--format")
                .short_name('f')
                .help("Set output format (one of 'json', 'yaml', 'raw')")
                .default_value("raw"));
}

// The page request of the first given filter in field order (no limit, no last id); "missing
// filter" when none is given.
CliResult<PageBuilder<NameOrOwnerFilter>> filter_from_options(const FindAccountArgs& args);

// Lists the matching account metadata in `format`; the ledger client comes first.
CliResult<void> find(const FindAccountArgs& args, Context& context);

// One account id of the input of `find balances`: 32 hex digits of either case.
struct Account {
  AccountId id;
};
constexpr auto describe(Tag<Account>) { return record("Account", field("id", &Account::id)); }

// One printed balance: the id as read, and the ledger's balance of that account.
struct AccountBalance {
  AccountId id;
  std::uint64_t balance = 0;
};
constexpr auto describe(Tag<AccountBalance>) {
  return record("AccountBalance", field("id", &AccountBalance::id),
                field("balance", &AccountBalance::balance));
}

}  // namespace qel::cli::find::accounts
