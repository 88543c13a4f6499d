/*
 * Reads comma-separated records from a byte source in blocks, giving one record per call to next.
 * next_byte refills the buffer from the CsvInput, skips a leading UTF-8 byte-order mark and keeps
 * byte and line counts. read_fields runs a state machine over those bytes, and the state persists
 * between calls so that a CR LF pair is read as one line end. next then checks each record's field
 * count against the first record's and checks each field for valid UTF-8. After a read error, an
 * over-long record, a count mismatch or the end of input, later calls return nothing.
 */
#include "sdk/src/text/csv_reader.h"

#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "codecs/src/os_error_text.h"
#include "codecs/src/utf8.h"

namespace qel {
namespace {

constexpr char k_delimiter = ',';
constexpr char k_quote = '"';

bool is_terminator(char c) { return c == '\n' || c == '\r'; }

std::string place(const CsvPosition& at) {
  return "record " + std::to_string(at.record) + " (line: " + std::to_string(at.line) +
         ", byte: " + std::to_string(at.byte) + ")";
}

// The first field that is not UTF-8, and how many of its bytes are.
struct Utf8Fault {
  std::size_t field;
  std::size_t valid_up_to;
};

// Stops at the first invalid character; valid_up_to is its byte offset inside that field, and
// every byte before it decoded cleanly.
std::optional<Utf8Fault> find_utf8_fault(const std::vector<std::string>& fields) {
  for (std::size_t i = 0; i < fields.size(); ++i) {
    const std::string& text = fields[i];
    for (std::size_t at = 0; at < text.size();) {
      const Utf8Char c = decode_utf8(text, at);
      if (!c.valid) return Utf8Fault{i, at};
      at += c.size;
    }
  }
  return std::nullopt;
}

}  // namespace

TextResult<std::size_t> FdCsvInput::read(char* buffer, std::size_t capacity) {
  for (;;) {
    // A return of zero is the end of input and is passed back as 0; a read interrupted by a signal
    // (EINTR) is retried instead of ending the input.
    const ssize_t got = ::read(fd_, buffer, capacity);
    if (got >= 0) return static_cast<std::size_t>(got);
    if (errno != EINTR) {
      return text_error(os_error_text(last_system_error()));
    }
  }
}

// The buffer is allocated once at k_buffer_size and reused for every refill.
CsvReader::CsvReader(CsvInput& input, std::size_t max_record_bytes)
    : input_(input), max_record_bytes_(max_record_bytes), buffer_(k_buffer_size, '\0') {}

TextResult<std::optional<char>> CsvReader::next_byte() {
  // The buffer is refilled only once it is used up; a refill of zero bytes is the end of input.
  while (buffer_at_ == buffer_end_) {
    auto got = input_.read(buffer_.data(), buffer_.size());
    if (!got) return tl::unexpected(std::move(got.error()));
    buffer_at_ = 0;
    buffer_end_ = *got;
    // A byte-order mark may come in pieces: the first block holds three bytes when it can.
    while (at_start_ && buffer_end_ > 0 && buffer_end_ < 3) {
      auto more = input_.read(buffer_.data() + buffer_end_, buffer_.size() - buffer_end_);
      if (!more) return tl::unexpected(std::move(more.error()));
      if (*more == 0) break;
      buffer_end_ += *more;
    }
    // The mark is skipped only at the very start, and its three bytes still count toward
    // position_.byte so that byte offsets match the input.
    if (at_start_ && buffer_end_ >= 3 && buffer_.compare(0, 3, "\xEF\xBB\xBF") == 0) {
      buffer_at_ = 3;
      position_.byte += 3;
    }
    // Cleared after the first fill, so the same three bytes later in the input are read as data.
    at_start_ = false;
    if (buffer_end_ == 0) return std::optional<char>();
  }
  const char c = buffer_[buffer_at_++];
  ++position_.byte;
  if (c == '\n') ++position_.line;
  return std::optional<char>(c);
}

TextResult<bool> CsvReader::read_fields(std::vector<std::string>& fields,
                                        const CsvPosition& start) {
  std::string field;
  const auto end_field = [&] { fields.push_back(std::move(field)); field.clear(); };
  std::size_t taken = 0;  // bytes of this record; blank lines before it do not count
  for (;;) {
    auto next = next_byte();
    if (!next) return tl::unexpected(std::move(next.error()));
    // Only real bytes count, and the check comes before the byte is used. A record of exactly
    // max_record_bytes_ bytes passes; one more byte fails it and stops the reader.
    if (*next && ++taken > max_record_bytes_) {
      done_ = true;
      return text_error("CSV error: " + place(start) + ": record longer than the limit of " +
                        std::to_string(max_record_bytes_) + " bytes");
    }
    if (!*next) {
      // The end of the input ends a record that has begun.
      switch (state_) {
        // In these states no field has begun, so input ending right after a line end gives no
        // extra empty record.
        case State::StartRecord:
        case State::EndRecord:
        case State::AfterCr:
          return false;
        default:
          end_field();
          state_ = State::StartRecord;
          return true;
      }
    }
    const char c = **next;
    switch (state_) {
      // A CR followed by LF is one line end. Any other byte after a CR falls through and starts
      // the next record.
      case State::AfterCr:
        if (c == '\n') {
          state_ = State::StartRecord;
          taken = 0;
          continue;
        }
        [[fallthrough]];
      case State::EndRecord:
      case State::StartRecord:
        // Line ends at the start of a record are blank lines; they are skipped, and taken is reset
        // so they do not count toward the limit.
        if (is_terminator(c)) {
          state_ = State::StartRecord;  // a blank line
          taken = 0;
          continue;
        }
        [[fallthrough]];
      case State::StartField:
        // A quote opens a quoted field only as a field's first byte. In the middle of a field it
        // is plain text.
        if (c == k_quote) {
          state_ = State::InQuoted;
          continue;
        }
        [[fallthrough]];
      case State::InField:
        if (c == k_delimiter) {
          end_field();
          state_ = State::StartField;
        } else if (is_terminator(c)) {
          end_field();
          // The CR is remembered in the state so that a following LF, read on the next call, is
          // swallowed.
          state_ = c == '\r' ? State::AfterCr : State::EndRecord;
          return true;
        } else {
          field.push_back(c);
          state_ = State::InField;
        }
        continue;
      case State::InQuoted:
        // Inside quotes, commas and line ends are field text. A quote's meaning depends on the
        // next byte: it either closes the field or is the first half of a doubled quote.
        if (c == k_quote) {
          state_ = State::QuoteInQuoted;
        } else {
          field.push_back(c);
        }
        continue;
      case State::QuoteInQuoted:
        if (c == k_quote) {
          field.push_back(c);  // a doubled quote
          state_ = State::InQuoted;
        } else if (c == k_delimiter) {
          end_field();
          state_ = State::StartField;
        } else if (is_terminator(c)) {
          end_field();
          state_ = c == '\r' ? State::AfterCr : State::EndRecord;
          return true;
        } else {
          // For example, "ab"c reads as the single field abc.
          field.push_back(c);  // text after a closing quote joins the field
          state_ = State::InField;
        }
        continue;
    }
  }
}

TextResult<std::optional<CsvRecord>> CsvReader::next() {
  if (done_) return std::optional<CsvRecord>();
  CsvRecord record;
  // The position is taken before any blank lines that read_fields skips, so it points to where
  // reading began.
  record.position = position_;
  auto found = read_fields(record.fields, record.position);
  if (!found) {
    done_ = true;
    return tl::unexpected(std::move(found.error()));
  }
  if (!*found) {
    done_ = true;
    return std::optional<CsvRecord>();
  }
  // Counts only records that are returned, including one that then fails the field-count check.
  ++position_.record;
  // The first record sets the field count, and every later record must match it: for example, 3
  // fields and then 4 fails.
  if (!first_field_count_) {
    first_field_count_ = record.fields.size();
  } else if (record.fields.size() != *first_field_count_) {
    done_ = true;
    return text_error("CSV error: " + place(record.position) + ": found record with " +
                      std::to_string(record.fields.size()) + " fields, but the previous record has " +
                      std::to_string(*first_field_count_) + " fields");
  }
  // Unlike the errors above, this one leaves done_ unset, so the next call goes on to the
  // following record.
  if (auto fault = find_utf8_fault(record.fields)) {
    const CsvPosition& at = record.position;
    return text_error("CSV parse error: record " + std::to_string(at.record) + " (line " +
                      std::to_string(at.line) + ", field: " + std::to_string(fault->field) +
                      ", byte: " + std::to_string(at.byte) +
                      "): invalid utf-8: invalid UTF-8 in field " + std::to_string(fault->field) +
                      " near byte index " + std::to_string(fault->valid_up_to));
  }
  return std::optional<CsvRecord>(std::move(record));
}

}  // namespace qel
