#include "sdk/src/text/csv_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/support/piecewise_csv_input.h"

namespace qel {
namespace {

// Every record as "fields|record,line,byte", then the error if one ended the reading.
std::vector<std::string> read_all(const std::string& text, std::size_t step = 8192,
                                  std::size_t max_record_bytes = k_csv_record_bytes) {
  test_support::PiecewiseCsvInput input(text, step);
  CsvReader reader(input, max_record_bytes);
  std::vector<std::string> out;
  for (int guard = 0; guard < 100; ++guard) {
    auto record = reader.next();
    if (!record) {
      out.push_back("error: " + record.error().message);
      break;
    }
    if (!*record) break;
    std::string line;
    for (const auto& field : (*record)->fields) line += "[" + field + "]";
    const CsvPosition& at = (*record)->position;
    line += "|" + std::to_string(at.record) + "," + std::to_string(at.line) + "," +
            std::to_string(at.byte);
    out.push_back(line);
  }
  return out;
}

using Lines = std::vector<std::string>;

TEST(CsvReader, RecordsFieldsAndPositions) {
  struct Case {
    std::string in;
    Lines want;
  };
  const Case cases[] = {
      {"", {}},
      {"id\n", {"[id]|0,1,0"}},
      {"id\nab\ncd", {"[id]|0,1,0", "[ab]|1,2,3", "[cd]|2,3,6"}},
      // Blank lines are skipped and belong to the record after them.
      {"id\n\n\nab\n", {"[id]|0,1,0", "[ab]|1,2,3"}},
      // "\r" ends a record; the "\n" of "\r\n" is read with the next one.
      {"id\r\nab\r\n", {"[id]|0,1,0", "[ab]|1,1,3"}},
      {"id\rab\r", {"[id]|0,1,0", "[ab]|1,1,3"}},
      {"a,b\n,\n", {"[a][b]|0,1,0", "[][]|1,2,4"}},
      {"a,b\n\"x,\"\"y\"\"\",\" z \"\n", {"[a][b]|0,1,0", "[x,\"y\"][ z ]|1,2,4"}},
      {"a\n\"two\nlines\"\nb\n", {"[a]|0,1,0", "[two\nlines]|1,2,2", "[b]|2,4,14"}},
      {"a\n\"x\"y\n", {"[a]|0,1,0", "[xy]|1,2,2"}},
      {"\xEF\xBB\xBFid\nab\n", {"[id]|0,1,0", "[ab]|1,2,6"}},
      {"id\nab,cd\n",
       {"[id]|0,1,0",
        "error: CSV error: record 1 (line: 2, byte: 3): found record with 2 fields, but the "
        "previous record has 1 fields"}},
      {"id,x\nok,\xC3\x28z\n",
       {"[id][x]|0,1,0",
        "error: CSV parse error: record 1 (line 2, field: 1, byte: 5): invalid utf-8: invalid "
        "UTF-8 in field 1 near byte index 0"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(read_all(c.in), c.want);
    EXPECT_EQ(read_all(c.in, 1), c.want);  // one byte at a time reads the same
  }
}

// A record of more than five bytes (its line end counts, blank lines before it do not).
TEST(CsvReader, RecordsHaveABound) {
  struct Case {
    std::string in;
    Lines want;
  };
  const std::string too_long = "error: CSV error: record 1 (line: 2, byte: 3): record longer "
                               "than the limit of 5 bytes";
  const Case cases[] = {
      {"ab\nabcd\n\n\n\nwxyz", {"[ab]|0,1,0", "[abcd]|1,2,3", "[wxyz]|2,3,8"}},
      {"ab\nabcde\nxy\n", {"[ab]|0,1,0", too_long}},
      {"ab\n\"a\nb\"\n", {"[ab]|0,1,0", too_long}},     // quotes and line ends inside count
      {"ab\n\"never closed", {"[ab]|0,1,0", too_long}},  // and the end never comes
      {"ab\n" + std::string(100000, '\0'), {"[ab]|0,1,0", too_long}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in.substr(0, 20));
    EXPECT_EQ(read_all(c.in, 8192, 5), c.want);
    EXPECT_EQ(read_all(c.in, 1, 5), c.want);
  }
}

}  // namespace
}  // namespace qel
