#pragma once

// `find balances`: the balance of every account whose id arrives on standard input, in the
// same format as the input. CSV is read and answered a row at a time; JSON, YAML and RON are
// read whole and checked before the first request.

#include <string_view>
#include <vector>

#include "qel_cli/src/cli_error.h"
#include "qel_cli/src/commands/find/accounts.h"
#include "sdk/src/format/format.h"

namespace qel {
class CsvInput;
}

namespace qel::cli {
class Context;
}

namespace qel::cli::find {

// Reads the ids from standard input and prints one AccountBalance per id, in input order.
// The ledger client is built before anything is read.
CliResult<void> list_balances(Context& context, Format format);

// The records of a whole JSON, YAML or RON input (`format` json, yaml or raw): one list of
// records with the key `id`.
CliResult<std::vector<accounts::Account>> read_account_list(std::string_view text, Format format);

// Reads Account records from CSV rows under a header row that has an `id` column.
class AccountCsvReader {
 public:
  explicit AccountCsvReader(CsvInput& input);
  ~AccountCsvReader();
  AccountCsvReader(const AccountCsvReader&) = delete;
  AccountCsvReader& operator=(const AccountCsvReader&) = delete;

  // The next record, nothing at the end, or the row's error: the CSV reader's, or "CSV
  // deserialize error: record R (line: L, byte: B): {reason}" for a missing, repeated or
  // malformed `id`.
  CliResult<std::optional<accounts::Account>> next();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace qel::cli::find
