#include "qel_cli/src/commands/find/balances.h"

#include "codecs/src/read_file.h"
#include "qel_cli/src/context/context.h"
#include "qel_cli/src/utils/bounded_read.h"
#include "sdk/src/format/csv_writer.h"
#include "sdk/src/format/pretty_print.h"
#include "sdk/src/qel_core_client.h"
#include "sdk/src/text/csv_reader.h"

namespace qel::cli::find {
namespace {

using accounts::Account;
using accounts::AccountBalance;

// All of standard input, or the system's error; a list longer than its bound is refused.
CliResult<std::string> read_all_stdin() {
  return bytes_or_error(read_stdin_within(k_account_list_bound));
}

// The balance of the account as read: the printed id is the one read, not the ledger's.
CliResult<AccountBalance> balance_of(const QelCoreClient& client, const Account& account) {
  auto found = client.get_account(account.id);
  if (!found) return tl::unexpected(std::move(found.error()));
  return AccountBalance{account.id, found->balance};
}

// One row in, one request, one row out. The output is live: each row (the first with the header
// row) reaches standard output before the next row is read, so what was fetched is out when the
// run is interrupted or the input is still arriving.
CliResult<void> stream_csv(const QelCoreClient& client) {
  FdCsvInput input(0);
  AccountCsvReader reader(input);
  FdTarget stdout_target(1);
  CsvWriter writer(stdout_target);
  // On a failure the rows already written still go out ahead of the error.
  const auto fail = [&](CliError error) -> CliResult<void> {
    (void)writer.flush();
    return tl::unexpected(std::move(error));
  };
  for (;;) {
    auto account = reader.next();
    if (!account) return fail(std::move(account.error()));
    if (!*account) break;
    auto balance = balance_of(client, **account);
    if (!balance) return fail(std::move(balance.error()));
    Status written = writer.write([&](ValueWriter& w) { return write_value(w, *balance); });
    if (written) written = writer.flush();
    if (!written) return fail(CliError::message(written.error().message));
  }
  // A lost last block is a failure too, not a silent success.
  if (auto flushed = writer.flush(); !flushed) return cli_fail(flushed.error().message);
  return {};
}

}  // namespace

CliResult<void> list_balances(Context& context, Format format) {
  const QelCoreClient& client = context.ledger_client();
  if (format == Format::Csv) return stream_csv(client);
  auto text = read_all_stdin();
  if (!text) return tl::unexpected(std::move(text.error()));
  auto list = read_account_list(*text, format);
  if (!list) return tl::unexpected(std::move(list.error()));
  for (const Account& account : *list) {
    auto balance = balance_of(client, account);
    if (!balance) return tl::unexpected(std::move(balance.error()));
    if (auto printed = print(*balance, format); !printed) return cli_fail(printed.error().message());
  }
  return {};
}

}  // namespace qel::cli::find
