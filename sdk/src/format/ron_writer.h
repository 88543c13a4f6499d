#pragma once

#include <cstddef>
#include <vector>

#include "sdk/src/format/output_sink.h"
#include "sdk/src/format/value_writer.h"

namespace qel {

// RON text in pretty mode: four-space indentation, records, maps and tuples one member per line
// down to depth 4 (deeper ones on one line), lists always on one line, no type names, None /
// Some(...) for optional values, Name(value) for a choice member carrying a value, and at most
// 128 levels of nesting. Nothing follows the document's last character.
class RonWriter final : public ValueWriter {
 public:
  explicit RonWriter(BufferedSink& out) : out_(out) {}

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
  Status begin_newtype_struct(std::string_view name) override;
  Status end_newtype_struct() override;

 private:
  struct Frame {
    bool indented;  // records, maps and tuples: members on their own lines within the limit
    bool first = true;
    char close;
  };
  Status open(char bracket, char close, bool indented, std::size_t size);
  Status close();
  Status next_member();
  bool pretty() const { return level_ <= k_depth_limit; }
  void indent();

  static constexpr int k_depth_limit = 4;
  static constexpr std::size_t k_nesting_limit = 128;

  BufferedSink& out_;
  std::vector<Frame> frames_;
  int level_ = 0;  // open records, maps and tuples
};

}  // namespace qel
