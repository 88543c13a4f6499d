// Account ids piped into `find balances`: the first byte picks the input format and, for CSV,
// the size of the pieces the input arrives in; the rest is the input. CSV is read a row at a
// time and must read the same whole as in pieces (rows cross block borders); JSON, YAML and RON
// are read whole. What reads is printed as a balance would be.

#include <string>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "fuzz/print_all.h"
#include "qel_cli/src/commands/find/balances.h"
#include "sdk/src/text/csv_reader.h"
#include "tests/support/piecewise_csv_input.h"

namespace {

using qel::fuzz::check;
using namespace qel::cli::find;

// Every row read, as the ids' texts, then the error that ended the reading if one did.
std::vector<std::string> read_csv(std::string_view text, std::size_t step) {
  qel::test_support::PiecewiseCsvInput input(std::string(text), step);
  AccountCsvReader reader(input);
  std::vector<std::string> rows;
  // Each row takes at least one byte, and the header one more read.
  for (std::size_t guard = 0; guard <= text.size() + 1; ++guard) {
    auto account = reader.next();
    if (!account) {
      check(!account.error().to_string().empty(), "a refused row says why");
      rows.push_back("error: " + account.error().to_string());
      return rows;
    }
    if (!*account) return rows;
    const accounts::AccountBalance balance{(*account)->id, 0};
    qel::fuzz::print_all(balance);
    rows.push_back(qel::debug_line(balance));
  }
  check(false, "the reader ends");
  return rows;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view text = qel::fuzz::as_text(data + 1, size - 1);
  switch (data[0] % 4) {
    case 0: {
      const std::size_t step = 1 + data[0] / 4;
      check(read_csv(text, step) == read_csv(text, qel::CsvReader::k_buffer_size),
            "CSV reads the same in pieces");
      break;
    }
    case 1:
    case 2:
    case 3: {
      const qel::Format formats[] = {qel::Format::Json, qel::Format::Yaml, qel::Format::Raw};
      auto list = read_account_list(text, formats[data[0] % 4 - 1]);
      if (!list) {
        check(!list.error().to_string().empty(), "a refused list says why");
        break;
      }
      for (const auto& account : *list) {
        qel::fuzz::print_all(accounts::AccountBalance{account.id, 0});
      }
      break;
    }
  }
  return 0;
}
