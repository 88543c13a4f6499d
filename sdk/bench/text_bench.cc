// Throughput of the printers (100,000 transfer-like records per format) and of the batch-file
// reader (10,000 entries). Bytes are counted on the output or input text.

#include <benchmark/benchmark.h>

#include <fstream>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "sdk/src/text/yaml_node.h"
#include "sdk/src/format/csv_writer.h"
#include "sdk/src/format/format.h"
#include "sdk/src/format/pretty_print.h"
#include "sdk/src/format/read_value.h"

namespace qel::bench {
namespace {

enum class State { Pending, Accepted, Rejected };
// Gives the printers the name each State is written under. The generated records use only Accepted
// and Pending.
constexpr auto describe(Tag<State>) {
  return choice("State", unit("Pending", State::Pending), unit("Accepted", State::Accepted),
                unit("Rejected", State::Rejected));
}

// Holds numbers, strings, a named enum and a memo that is present on some records and absent on
// others, so each printer writes all of these.
struct Transfer {
  std::uint64_t tx_id = 0;
  std::string context_id;
  std::string from_account;
  std::string to_account;
  std::uint64_t amount = 0;
  State state = State::Pending;
  std::optional<std::string> memo;
  std::uint64_t timestamp = 0;
};
constexpr auto describe(Tag<Transfer>) {
  return record("Transfer", field("tx_id", &Transfer::tx_id),
                field("context_id", &Transfer::context_id),
                field("from_account", &Transfer::from_account),
                field("to_account", &Transfer::to_account), field("amount", &Transfer::amount),
                field("state", &Transfer::state), field("memo", &Transfer::memo),
                field("timestamp", &Transfer::timestamp));
}

// Builds n records from the index alone, so every run prints the same text. Amount is 1000 + i,
// every third record is Accepted, and even ones carry a memo: i = 3 gives amount 1003, Accepted,
// no memo.
std::vector<Transfer> transfers(std::size_t n) {
  std::vector<Transfer> out;
  out.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    out.push_back({i, "0a1b2c", "01800002000000000300000000000003",
                   "01800002000000000400000000000005", 1000 + i,
                   i % 3 == 0 ? State::Accepted : State::Pending,
                   i % 2 == 0 ? std::optional<std::string>("invoice " + std::to_string(i))
                              : std::nullopt,
                   1700000000000000 + i});
  }
  return out;
}

// Counts what reaches the stream.
class CountingTarget final : public ByteTarget {
 public:
  explicit CountingTarget(std::ostream& out) : stream_(out) {}
  // The size is added before forwarding, so the count covers every byte handed to the stream,
  // whether or not the write succeeds.
  Status write_all(std::string_view bytes) override {
    count += bytes.size();
    return stream_.write_all(bytes);
  }
  std::size_t count = 0;

 private:
  StreamTarget stream_;
};

void print_list(benchmark::State& state, Format format) {
  // Built once, outside the timed loop, so only printing is measured. The output goes to
  // /dev/null, so no file grows.
  const auto list = transfers(100000);
  std::ofstream null("/dev/null");
  std::size_t bytes = 0;
  for (auto _ : state) {
    // A fresh counter is made on each pass, so out.count holds only that pass's bytes, which are
    // summed below.
    CountingTarget out(null);
    if (format == Format::Csv) {
      // The balance-stream shape: one writer, the header once, one record per transfer.
      BufferedSink line(out, 1024, true);
      CsvWriter csv(line);
      for (const Transfer& t : list) {
        if (!csv.write([&](ValueWriter& w) { return write_value(w, t); })) state.SkipWithError("csv");
      }
    } else if (!print_to(out, list, format)) {
      state.SkipWithError("print failed");
    }
    // The CSV writer and its sink live only inside the branch above, so both are gone before the
    // count is read.
    bytes += out.count;
  }
  // This is the total over all passes, so the report is bytes of printed text per second.
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}

void BM_PrintJson(benchmark::State& s) { print_list(s, Format::Json); }
void BM_PrintYaml(benchmark::State& s) { print_list(s, Format::Yaml); }
void BM_PrintRon(benchmark::State& s) { print_list(s, Format::Raw); }
void BM_PrintCsv(benchmark::State& s) { print_list(s, Format::Csv); }
BENCHMARK(BM_PrintJson)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PrintYaml)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PrintRon)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PrintCsv)->Unit(benchmark::kMillisecond);

// Batch-file shaped records: a family record under `cmd`, chosen by name.
struct GetAccount {
  std::string id;
  Format format = Format::Json;
};
struct GetTransfer {
  std::uint64_t tx_id = 0;
  std::optional<std::uint32_t> page_size;
};
constexpr auto describe(Tag<GetAccount>) {
  return record("GetAccount", field("id", &GetAccount::id), field("format", &GetAccount::format));
}
constexpr auto describe(Tag<GetTransfer>) {
  return record("GetTransfer", field("tx_id", &GetTransfer::tx_id),
                field("page_size", &GetTransfer::page_size));
}
using Get = std::variant<GetAccount, GetTransfer>;
constexpr auto describe(Tag<Get>) {
  return variant_choice<Get>("Get", newtype_alt<GetAccount>("account"),
                             newtype_alt<GetTransfer>("transfer"));
}
struct Entry {
  Get cmd;
};
constexpr auto describe(Tag<Entry>) { return record("Entry", field("cmd", &Entry::cmd)); }

// Alternates the two shapes. Even entries are block-style accounts whose id ends in the digit i %
// 10 and that carry a `note` key GetAccount has no field for. Odd entries are flow-style transfers
// with tx_id i.
std::string batch_file(std::size_t n) {
  std::string text;
  for (std::size_t i = 0; i < n; ++i) {
    if (i % 2 == 0) {
      text += "- cmd:\n    account:\n      id: '0180000200000000030000000000000" +
              std::to_string(i % 10) + "'\n      format: Yaml\n      note: skipped\n";
    } else {
      text += "- cmd:\n    transfer: {tx_id: " + std::to_string(i) + ", page_size: 20}\n";
    }
  }
  return text;
}

void BM_ReadBatchFile(benchmark::State& state) {
  // Generated once. Each pass parses the whole text into a node tree, then reads that tree as a
  // list of Entry.
  const std::string text = batch_file(10000);
  for (auto _ : state) {
    auto node = parse_yaml(text);
    if (!node) state.SkipWithError("parse failed");
    auto entries = read_list<Entry>(*node);
    // Checks the count as well as success, so a read that returns fewer entries than the file
    // holds also fails the run.
    if (!entries || entries->size() != 10000) state.SkipWithError("read failed");
    benchmark::DoNotOptimize(entries);
  }
  // Bytes of input text per second: the number of passes run times the size of the text.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ReadBatchFile)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace qel::bench

BENCHMARK_MAIN();
