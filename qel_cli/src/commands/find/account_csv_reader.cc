// Account records from CSV rows, matched to the header row by column name.

#include "qel_cli/src/commands/find/balances.h"
#include "sdk/src/text/csv_reader.h"

namespace qel::cli::find {
namespace {

// Header cells are compared with this exactly, so only a column named precisely "id" is read.
constexpr std::string_view k_id_column = "id";

// Formats the failing record's position, e.g. "CSV deserialize error: record 3 (line: 4, byte:
// 57): missing field `id`".
CliError deserialize_error(const CsvPosition& at, const std::string& reason) {
  return CliError::message("CSV deserialize error: record " + std::to_string(at.record) +
                           " (line: " + std::to_string(at.line) +
                           ", byte: " + std::to_string(at.byte) + "): " + reason);
}

}  // namespace

// Holds the reader and the header row across calls to next(); it is kept behind a pointer owned by
// the reader.
struct AccountCsvReader::State {
  explicit State(CsvInput& input) : csv(input) {}
  CsvReader csv;
  bool header_read = false;
  std::vector<std::string> header;
};

AccountCsvReader::AccountCsvReader(CsvInput& input) : state_(std::make_unique<State>(input)) {}
AccountCsvReader::~AccountCsvReader() = default;

CliResult<std::optional<accounts::Account>> AccountCsvReader::next() {
  if (!state_->header_read) {
    // The flag is set before the read, so the first record is taken as the header once only, even
    // when that read fails.
    state_->header_read = true;
    auto header = state_->csv.next();
    if (!header) return tl::unexpected(std::move(header.error()));
    // Input with no records at all yields no account, just like the end of the rows.
    if (!*header) return std::optional<accounts::Account>();
    state_->header = std::move((*header)->fields);
  }
  auto row = state_->csv.next();
  if (!row) return tl::unexpected(std::move(row.error()));
  if (!*row) return std::optional<accounts::Account>();
  // Fields are matched to the header in column order; other columns are passed over.
  std::optional<accounts::Account> account;
  const CsvRecord& record = **row;
  // The loop stops at the shorter of the row and the header, so cells past the header, or header
  // columns a short row lacks, are ignored.
  for (std::size_t i = 0; i < record.fields.size() && i < state_->header.size(); ++i) {
    if (state_->header[i] != k_id_column) continue;
    // A second `id` column fails the row even when both cells hold the same id.
    if (account) return tl::unexpected(deserialize_error(record.position, "duplicate field `id`"));
    auto id = HexAccountId::read(record.fields[i]);
    if (!id) return tl::unexpected(deserialize_error(record.position, id.error().message));
    account = accounts::Account{*id};
  }
  // A row with no `id` cell, including one too short to reach that column, is an error rather than
  // a skipped row.
  if (!account) return tl::unexpected(deserialize_error(record.position, "missing field `id`"));
  return account;
}

}  // namespace qel::cli::find
