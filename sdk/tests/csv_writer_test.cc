// CSV specifics the golden files do not show: quoting, header rows per print, partial output.

#include <gtest/gtest.h>

#include "golden.h"
#include "sdk/src/format/csv_writer.h"
#include "sdk/src/format/pretty_print.h"
#include "test_records.h"

namespace qel::fixtures {
namespace {

using qel::test_support::StringTarget;

// Prints value as CSV into a string and returns the text with the error message, which is empty on
// success.
template <class T>
std::pair<std::string, std::string> print_csv(const T& value) {
  StringTarget out;
  const PrintResult r = print_to(out, value, Format::Csv);
  return {out.text, r ? "" : r.error().message()};
}

// Only fields containing a comma, quote, line feed or carriage return are quoted, with inner
// quotes doubled. Empty fields stay bare and apostrophes need no quoting. The print ends with a
// blank line.
TEST(CsvWriterTest, QuotesOnlyWhereNeeded) {
  const auto [text, error] = print_csv(std::vector<std::string>{
      "plain", "a,b", "say \"hi\"", "two\nlines", "cr\rx", "", "it's"});
  EXPECT_EQ(error, "");
  EXPECT_EQ(text, "plain,\"a,b\",\"say \"\"hi\"\"\",\"two\nlines\",\"cr\rx\",,it's\n\n");
}

// A lone empty field is written as two quotes so that its row is not blank, while two empty fields
// need only the comma. An absent optional prints the same as an empty string.
TEST(CsvWriterTest, RecordWithoutBytesIsTwoQuotes) {
  EXPECT_EQ(print_csv(std::vector<std::string>{""}).first, "\"\"\n\n");
  EXPECT_EQ(print_csv(std::vector<std::string>{"", ""}).first, ",\n\n");
  EXPECT_EQ(print_csv(std::optional<std::string>()).first, "\"\"\n\n");
}

// One CsvWriter used for two writes gives a single header row, taken from the Metrics field names,
// and then one row per write. The inner braces end the sink and writer before the text is read.
TEST(CsvWriterTest, EveryWriterWritesItsOwnHeaderOnce) {
  StringTarget out;
  {
    BufferedSink sink(out, 1024, true);
    CsvWriter csv(sink);
    for (std::uint64_t i = 1; i <= 2; ++i) {
      const Metrics m{i, i, i, i};
      ASSERT_TRUE(csv.write([&](ValueWriter& w) { return write_value(w, m); }));
    }
  }
  EXPECT_EQ(out.text,
            "transfer_volume,transfer_count,transfer_errors,accounts_created\n1,1,1,1\n2,2,2,2\n");
}

// A bare string ahead of a record fails the header pass, and nothing reaches the target.
TEST(CsvWriterTest, ScalarBeforeARecordFieldFailsTheHeader) {
  using Mixed = std::pair<std::string, Metrics>;
  const auto [text, error] = print_csv(Mixed{"x", Metrics{}});
  EXPECT_EQ(error,
            "CSV write error: cannot serialize x scalar outside struct when writing headers "
            "from structs");
  EXPECT_EQ(text, "");
}

// JSON, YAML and Raw refuse a time before the epoch. CSV, given a list of records, instead fails
// with a header error about a sequence field.
TEST(CsvWriterTest, TimeBeforeTheEpochFailsInEveryFormat) {
  const Transfer t{1, "", TransferState::Pending, {}, std::nullopt,
                   TimePoint(std::chrono::seconds(-1))};
  for (const Format f : {Format::Json, Format::Yaml, Format::Raw}) {
    StringTarget out;
    const PrintResult r = print_to(out, t, f);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message(), "SystemTime must be later than UNIX_EPOCH");
  }
  StringTarget out;
  const PrintResult r = print_to(out, std::vector<Transfer>{t}, Format::Csv);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().debug(),
            "Csv(\"CSV write error: cannot serialize sequence container inside struct when "
            "writing headers from structs\")");
}

// A target that refuses everything, like a closed pipe.
class BrokenTarget final : public ByteTarget {
 public:
  Status write_all(std::string_view) override { return text_error("Broken pipe (os error 32)"); }
};

// Each format returns the target's write error unchanged.
TEST(CsvWriterTest, OutputFailuresAreThePrintsError) {
  BrokenTarget out;
  for (const Format f : {Format::Json, Format::Yaml, Format::Raw, Format::Csv}) {
    const PrintResult r = print_to(out, Metrics{}, f);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message(), "Broken pipe (os error 32)");
  }
}

}  // namespace
}  // namespace qel::fixtures
