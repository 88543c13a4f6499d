#pragma once

#include <cstddef>
#include <functional>
#include <optional>

#include "sdk/src/format/output_sink.h"
#include "sdk/src/format/value_writer.h"

namespace qel {

// A walk of one value into a writer (write_value bound to its value).
using ValueWalk = std::function<Status(ValueWriter&)>;

// CSV with "," between fields, "\n" after records, fields quoted only when they hold ",", a
// double quote, "\r" or "\n" (quotes doubled), and an 8192-byte buffer in front of the output.
// One write is a header pass (first write only: the field names of the top record, or of each
// element record of a top-level list) and a record pass (every scalar becomes one field), so a
// list is one record. Every record must have as many fields as the first one. Errors read
// "CSV write error: ..." or "CSV error: found record with N fields, but the previous record has
// M fields". Releasing the writer passes its buffer on, also after a failure.
class CsvWriter {
 public:
  explicit CsvWriter(ByteTarget& out) : buffer_(out, k_buffer_size, false) {}

  // Writes one value (header row on the first write, then one record).
  Status write(const ValueWalk& walk);
  // Passes on what is buffered; the first failure of any write so far, or success.
  Status flush() { return buffer_.flush(); }

  static constexpr std::size_t k_buffer_size = 8192;

 private:
  class HeaderPass;
  class RecordPass;
  friend class HeaderPass;
  friend class RecordPass;

  void write_field(std::string_view text);
  Status end_record();

  enum class Header { NotTried, Written, NotWritten };
  BufferedSink buffer_;
  Header header_ = Header::NotTried;
  std::optional<std::size_t> first_field_count_;
  std::size_t fields_written_ = 0;
  std::size_t record_bytes_ = 0;
};

}  // namespace qel
