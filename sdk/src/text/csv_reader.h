#pragma once

// A streaming CSV reader: comma between fields, the double quote around fields (a doubled quote
// inside stands for one), "\n", "\r" or "\r\n" after records, blank lines skipped, fields kept
// as written (no trimming), every record as long as the first. It pulls input in blocks of
// 8192 bytes, so memory holds one record and one block however long the input is; one record
// has a bound of bytes (a quote that never closes, or an input without line ends, would
// otherwise fill memory).
//
// Positions are those of a record's start as the reader counts them: the first record (a header
// row, when there is one) is record 0 on line 1, bytes count from 0, and lines count "\n" bytes
// read so far; skipped blank lines belong to the record after them.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "codecs/src/input_bounds.h"
#include "codecs/src/text_error.h"

namespace qel {

// Where the reader takes its bytes from.
class CsvInput {
 public:
  virtual ~CsvInput() = default;
  // Up to `capacity` bytes into `buffer`; 0 at the end of the input; the system's message when
  // reading fails.
  virtual TextResult<std::size_t> read(char* buffer, std::size_t capacity) = 0;
};

// A file descriptor as input (standard input is 0); interrupted reads are retried.
class FdCsvInput final : public CsvInput {
 public:
  explicit FdCsvInput(int fd) : fd_(fd) {}
  TextResult<std::size_t> read(char* buffer, std::size_t capacity) override;

 private:
  int fd_;
};

struct CsvPosition {
  std::uint64_t byte = 0;
  std::uint64_t line = 1;
  std::uint64_t record = 0;
};

// One record: its fields as UTF-8 text, and where it starts.
struct CsvRecord {
  std::vector<std::string> fields;
  CsvPosition position;
};

class CsvReader {
 public:
  // `max_record_bytes`: the bytes of one record, its separators and quotes included.
  explicit CsvReader(CsvInput& input, std::size_t max_record_bytes = k_csv_record_bytes);

  // The next record, nothing at the end of the input, or the first fault:
  //   the input's own read error;
  //   "CSV error: record R (line: L, byte: B): found record with N fields, but the previous
  //    record has M fields";
  //   "CSV error: record R (line: L, byte: B): record longer than the limit of N bytes";
  //   "CSV parse error: record R (line L, field: F, byte: B): invalid utf-8: invalid UTF-8 in
  //    field F near byte index I".
  // After a fault of the input or of a record's length nothing more is read.
  TextResult<std::optional<CsvRecord>> next();

  static constexpr std::size_t k_buffer_size = 8192;

 private:
  enum class State {
    StartRecord, StartField, InField, InQuoted, QuoteInQuoted,
    EndRecord,  // after a record ended by "\n"
    AfterCr,    // after a record ended by "\r": a "\n" next is part of it
  };

  // The next byte, or nothing at the end of the input.
  TextResult<std::optional<char>> next_byte();
  // Reads the bytes of one record that starts at `start` into `fields`; false at the end of the
  // input.
  TextResult<bool> read_fields(std::vector<std::string>& fields, const CsvPosition& start);

  CsvInput& input_;
  std::size_t max_record_bytes_;
  std::string buffer_;
  std::size_t buffer_at_ = 0;
  std::size_t buffer_end_ = 0;
  bool at_start_ = true;  // a byte-order mark is skipped here
  bool done_ = false;
  State state_ = State::StartRecord;
  CsvPosition position_;
  std::optional<std::size_t> first_field_count_;
};

}  // namespace qel
