#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "sdk/src/format/output_sink.h"
#include "sdk/src/format/value_writer.h"

namespace qel {

// One YAML document in block style: two-space indentation, no document markers, lines never
// folded, characters beyond ASCII as they are. Texts are plain where they read back as the same
// text, single-quoted where a YAML 1.2 or 1.1 reader would read them as anything but text (null,
// a boolean, a number, a timestamp, 1.1's merge and value keys) or they are zero-padded digits,
// in literal block style when they hold a line break, and double-quoted when nothing else can
// hold them. A choice member with data is a "!Name" tag before its value; empty lists
// and records are "[]" and "{}". Quoting and layout follow the classic libyaml emitter.
class YamlWriter final : public ValueWriter {
 public:
  explicit YamlWriter(BufferedSink& out) : out_(out) {}

  // Ends the document (its last line end); call once after a successful walk.
  Status finish();

  Status begin_record(std::string_view name, std::size_t size) override;
  Status field(std::string_view name) override;
  Status end_record() override;
  Status begin_list(std::size_t size) override;
  Status element() override;
  Status end_list() override;
  Status begin_tuple(std::size_t size) override;
  Status end_tuple() override;
  Status begin_map(std::size_t size) override;
  Status map_key(std::string_view key) override;
  Status end_map() override;
  Status none() override;
  Status begin_some() override;
  Status end_some() override;
  Status unit_variant(const VariantName& variant) override;
  Status begin_newtype_variant(const VariantName& variant) override;
  Status end_newtype_variant() override;
  Status begin_struct_variant(const VariantName& variant, std::size_t size) override;
  Status end_struct_variant() override;
  Status text(std::string_view value) override;
  Status unsigned_integer(std::uint64_t value) override;
  Status signed_integer(std::int64_t value) override;
  Status boolean(bool value) override;
  Status floating(double value) override;
  Status fail(std::string message) override;

  enum class Style { Any, Plain, SingleQuoted, DoubleQuoted, Literal };

 private:
  // Where the next node stands.
  struct Context {
    bool root = false;
    bool sequence = false;
    bool mapping = false;
    bool simple_key = false;
  };
  struct Analysis;

  Status scalar(std::string_view value, Style style);
  Status scalar(std::string_view value, Style style, const Analysis& analysis);
  // A scalar whose form is known to stand plain (numbers, booleans, null), without analysis.
  Status plain_scalar(std::string_view value);
  Status collection_start(std::size_t size, char open, char close, bool sequence);
  Status collection_end();
  Status key(std::string_view name);

  Style select_style(const Analysis& a, Style requested) const;
  void process_tag();
  void increase_indent(bool flow, bool indentless);
  void write_indicator(std::string_view indicator, bool need_whitespace, bool is_whitespace,
                       bool is_indention);
  void write_indent();
  void put(std::string_view bytes);
  void put_break();
  void write_plain(std::string_view value);
  void write_single_quoted(std::string_view value);
  void write_double_quoted(std::string_view value);
  void write_literal(std::string_view value);

  BufferedSink& out_;
  Context context_{true, false, false, false};
  std::string tag_;              // pending tag suffix of the next node
  int indent_ = -1;
  std::vector<int> indents_;
  std::vector<bool> frames_;     // one per open collection: true when written as "[]" / "{}"
  std::size_t column_ = 0;
  bool whitespace_ = true;
  bool indention_ = true;
  int open_ended_ = 0;
};

// The style that the writer asks for a text before the emitter's own checks: literal for a line
// break, single-quoted for what would read back as another kind, otherwise any.
YamlWriter::Style requested_text_style(std::string_view text);

// `value` as a double-quoted scalar, as the writer writes one: every character that is not
// printable or that a reader would fold or normalise (line breaks, NEL, the C1 controls) is
// escaped, so the scalar reads back as the same text on one line.
std::string yaml_double_quoted(std::string_view value);

}  // namespace qel
