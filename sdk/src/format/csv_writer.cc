/*
 * Writes values as CSV by running two ValueWriter passes over the same walk. On the first write
 * only, HeaderPass collects record field names into a header row and decides whether there is one.
 * RecordPass then turns every scalar of the value into one field. Both passes append through
 * write_field, which quotes fields and counts bytes. end_record closes each row: the first row
 * fixes the field count, and any later row with a different count is rejected. header_ and
 * first_field_count_ live in the CsvWriter and persist across writes.
 */
#include "sdk/src/format/csv_writer.h"

#include <cmath>
#include <string>

#include "sdk/src/text/decimal.h"
#include "sdk/src/text/float_text.h"

namespace qel {
namespace {

constexpr std::string_view k_maps_unsupported = "serializing maps is not supported";
constexpr std::string_view k_struct_variants_unsupported =
    "serializing enum struct variants is not supported";

// Finite floats in their shortest form; NaN and the infinities by name.
std::string csv_float(double value) {
  return std::isfinite(value) ? format_float_shortest(value) : format_float_plain(value);
}

// Every pass error gets this prefix; for example, a map gives "CSV write error: serializing maps
// is not supported".
tl::unexpected<TextError> write_error(std::string_view message) {
  return text_error("CSV write error: " + std::string(message));
}

}  // namespace

// The header pass: field names of records, refusing containers inside fields. Values that are
// not looked at (optional values, choice members with a value) are skipped whole.
class CsvWriter::HeaderPass final : public ValueWriter {
 public:
  explicit HeaderPass(CsvWriter& csv) : csv_(csv) {}

  // A header exists once any field name has gone out, whether or not its value has been seen.
  bool wrote_header() const {
    return state_ == State::EncounteredStructField || state_ == State::InStructField;
  }

  Status begin_record(std::string_view name, std::size_t) override { return open(name); }
  // A field first closes the previous field's value. If a scalar came earlier at top level, the
  // error deferred then is returned now, because the value does hold records after all. Otherwise
  // the name becomes one header cell.
  Status field(std::string_view name) override {
    if (skipping()) return {};
    value_done();
    const State old = state_;
    state_ = State::EncounteredStructField;
    if (old == State::ErrorIfWrite) return tl::unexpected(deferred_);
    csv_.write_field(name);
    state_ = State::InStructField;
    return csv_.buffer_.status();
  }
  Status end_record() override {
    if (skipping()) return skip_end();
    value_done();
    return {};
  }
  Status begin_list(std::size_t) override { return open("sequence"); }
  Status element() override { return {}; }
  Status end_list() override { return close(); }
  Status begin_tuple(std::size_t) override { return open("tuple"); }
  Status end_tuple() override { return close(); }
  Status begin_map(std::size_t) override {
    if (skipping()) return skip_begin();
    return write_error(k_maps_unsupported);
  }
  Status map_key(std::string_view) override { return {}; }
  Status end_map() override { return skipping() ? skip_end() : Status{}; }
  Status none() override { return scalar("None"); }
  // Some counts as a scalar named Some(_) for the state rules, and its content is skipped, because
  // the header pass needs only the field's name.
  Status begin_some() override {
    if (skipping()) return skip_begin();
    QEL_TRY(scalar("Some(_)"));
    return skip_begin();
  }
  Status end_some() override { return skip_end(); }
  Status unit_variant(const VariantName& v) override {
    return scalar(std::string(v.type) + "::" + std::string(v.name));
  }
  Status begin_newtype_variant(const VariantName& v) override {
    if (skipping()) return skip_begin();
    QEL_TRY(scalar(std::string(v.type) + "::" + std::string(v.name) + "(_)"));
    return skip_begin();
  }
  Status end_newtype_variant() override { return skip_end(); }
  Status begin_struct_variant(const VariantName&, std::size_t) override {
    if (skipping()) return skip_begin();
    return write_error(k_struct_variants_unsupported);
  }
  Status end_struct_variant() override { return skip_end(); }
  Status text(std::string_view value) override { return scalar(value); }
  Status unsigned_integer(std::uint64_t value) override {
    return scalar(DecimalText(value).view());
  }
  Status signed_integer(std::int64_t value) override {
    return scalar(DecimalText(value).view());
  }
  Status boolean(bool value) override { return scalar(value ? "true" : "false"); }
  Status floating(double value) override { return scalar(csv_float(value)); }
  Status fail(std::string message) override {
    if (skipping()) return {};
    return write_error(message);
  }

 private:
  // Write means nothing has been seen yet. ErrorIfWrite means a scalar came before any field, with
  // its error held in deferred_. EncounteredStructField means a field's value is finished.
  // InStructField means a field name was written and its value is pending.
  enum class State { Write, ErrorIfWrite, EncounteredStructField, InStructField };

  // skip_ counts the containers open inside a skipped value, so a nested container ends the skip
  // only at its matching close; skip_end never takes it below zero.
  bool skipping() const { return skip_ > 0; }
  Status skip_begin() {
    ++skip_;
    return {};
  }
  Status skip_end() {
    if (skip_ > 0) --skip_;
    return {};
  }
  // Outside any field, the first scalar only records an error, since a top-level list of scalars
  // simply has no header. A scalar after a finished field fails at once, and a field's own value
  // passes.
  Status scalar(std::string_view name) {
    if (skipping()) return {};
    switch (state_) {
      case State::Write:
        state_ = State::ErrorIfWrite;
        deferred_ = scalar_outside_struct(name);
        return {};
      case State::EncounteredStructField:
        return tl::unexpected(scalar_outside_struct(name));
      default:
        return {};
    }
  }
  // A container as a field's value cannot be named in one header cell. Before any field,
  // containers such as a top-level list are allowed.
  Status container(std::string_view name) {
    if (state_ == State::InStructField) {
      return write_error("cannot serialize " + std::string(name) +
                         " container inside struct when writing headers from structs");
    }
    return {};
  }
  Status open(std::string_view name) {
    if (skipping()) return skip_begin();
    return container(name);
  }
  Status close() { return skipping() ? skip_end() : Status{}; }
  // A field's value can only be a scalar or a skipped value (containers fail), so the value is
  // complete when the next field or the record's end arrives.
  void value_done() {
    if (state_ == State::InStructField) state_ = State::EncounteredStructField;
  }
  static TextError scalar_outside_struct(std::string_view name) {
    return {"CSV write error: cannot serialize " + std::string(name) +
            " scalar outside struct when writing headers from structs"};
  }

  CsvWriter& csv_;
  State state_ = State::Write;
  // Held from the first top-level scalar until a field proves the value wrong; dropped if no field
  // ever comes.
  TextError deferred_;
  int skip_ = 0;
};

// The record pass: every scalar is one field.
class CsvWriter::RecordPass final : public ValueWriter {
 public:
  explicit RecordPass(CsvWriter& csv) : csv_(csv) {}

  Status begin_record(std::string_view, std::size_t) override { return {}; }
  Status field(std::string_view) override { return {}; }
  Status end_record() override { return {}; }
  Status begin_list(std::size_t) override { return {}; }
  Status element() override { return {}; }
  Status end_list() override { return {}; }
  Status begin_tuple(std::size_t) override { return {}; }
  Status end_tuple() override { return {}; }
  Status begin_map(std::size_t) override { return write_error(k_maps_unsupported); }
  Status map_key(std::string_view) override { return {}; }
  Status end_map() override { return {}; }
  // None becomes an empty field so the record keeps its field count. begin_some passes through, so
  // the optional's content becomes the field.
  Status none() override { return put(""); }
  Status begin_some() override { return {}; }
  Status end_some() override { return {}; }
  Status unit_variant(const VariantName& v) override { return put(v.name); }
  Status begin_newtype_variant(const VariantName&) override { return {}; }
  Status end_newtype_variant() override { return {}; }
  Status begin_struct_variant(const VariantName&, std::size_t) override {
    return write_error(k_struct_variants_unsupported);
  }
  Status end_struct_variant() override { return {}; }
  Status text(std::string_view value) override { return put(value); }
  Status unsigned_integer(std::uint64_t value) override {
    return put(DecimalText(value).view());
  }
  Status signed_integer(std::int64_t value) override {
    return put(DecimalText(value).view());
  }
  Status boolean(bool value) override { return put(value ? "true" : "false"); }
  Status floating(double value) override { return put(csv_float(value)); }
  Status fail(std::string message) override { return write_error(message); }

 private:
  Status put(std::string_view text) {
    csv_.write_field(text);
    return csv_.buffer_.status();
  }
  CsvWriter& csv_;
};

// record_bytes_ counts every byte of the row, commas included, so end_record can spot a row that
// would print as nothing. For example, a"b needs quotes and goes out as "a""b", six bytes.
void CsvWriter::write_field(std::string_view text) {
  if (fields_written_ > 0) {
    buffer_.put(',');
    ++record_bytes_;
  }
  if (text.find_first_of(",\"\r\n") == std::string_view::npos) {
    buffer_.put(text);
    record_bytes_ += text.size();
  } else {
    std::string quoted = "\"";
    for (const char c : text) {
      if (c == '"') quoted.push_back('"');
      quoted.push_back(c);
    }
    quoted.push_back('"');
    buffer_.put(quoted);
    record_bytes_ += quoted.size();
  }
  ++fields_written_;
}

// The first row to end, header or record, fixes the count. For example, a two-field header
// followed by a three-field record fails with "found record with 3 fields, but the previous record
// has 2 fields".
Status CsvWriter::end_record() {
  if (!first_field_count_) {
    first_field_count_ = fields_written_;
  } else if (*first_field_count_ != fields_written_) {
    return text_error("CSV error: found record with " + std::to_string(fields_written_) +
                      " fields, but the previous record has " +
                      std::to_string(*first_field_count_) + " fields");
  }
  // A record without bytes would be an empty line, which reads back as no record at all.
  if (record_bytes_ == 0) buffer_.put("\"\"");
  buffer_.put('\n');
  fields_written_ = 0;
  record_bytes_ = 0;
  return buffer_.status();
}

// The header pass writes only names and ends its own row when it saw a field; the record pass then
// walks the same value again. A failing header pass returns before header_ changes, so the next
// write tries the header again. After a completed header pass, later writes skip it even if it
// found no fields.
Status CsvWriter::write(const ValueWalk& walk) {
  if (header_ == Header::NotTried) {
    HeaderPass header(*this);
    QEL_TRY(walk(header));
    if (header.wrote_header()) {
      QEL_TRY(end_record());
      header_ = Header::Written;
    } else {
      header_ = Header::NotWritten;
    }
  }
  RecordPass record(*this);
  QEL_TRY(walk(record));
  return end_record();
}

}  // namespace qel
