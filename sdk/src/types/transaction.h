#pragma once

#include <variant>
#include <vector>

#include "sdk/api.pb.h"
#include "sdk/src/error/qel_error.h"
#include "sdk/src/types/account_update.h"
#include "sdk/src/types/action.h"
#include "sdk/src/format/describe.h"
#include "sdk/src/types/transfer.h"

namespace qel {

// The member of Transaction for document operations and lock changes; it carries nothing.
struct DocumentOperationsTx {
  friend bool operator==(const DocumentOperationsTx&, const DocumentOperationsTx&) = default;
};

// What a committed transaction was: a transfer, an account change, document operations, or an
// action.
struct Transaction : std::variant<Transfer, AccountUpdate, DocumentOperationsTx, Action> {
  using variant::variant;

  // InvalidTransaction without a request or a data kind; otherwise by kind, with the failure of
  // the record it delegates to (a `set_issuance_limit` change is therefore InvalidTransaction).
  // Document operations and lock changes need nothing more, not even a response.
  static Result<Transaction> try_from(sdk::FinalizedTransaction wire);
  // Each group converted in order as a list; the first failing group ends the conversion.
  static Result<std::vector<std::vector<Transaction>>> try_from_groups(
      sdk::GroupedFinalizedTransactions wire);
};

}  // namespace qel

template <>
struct std::variant_size<qel::Transaction> : std::variant_size<qel::Transaction::variant> {};

namespace qel {

constexpr auto describe(Tag<DocumentOperationsTx>) {
  return empty_record<DocumentOperationsTx>("DocumentOperations");
}

constexpr auto describe(Tag<Transaction>) {
  return variant_choice<Transaction>(
      "Transaction", newtype_alt<Transfer>("Transfer"),
      newtype_alt<AccountUpdate>("AccountUpdate"),
      unit_alt<DocumentOperationsTx>("DocumentOperations"), newtype_alt<Action>("Action"));
}

}  // namespace qel
