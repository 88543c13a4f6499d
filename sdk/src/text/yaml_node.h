#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "codecs/src/input_bounds.h"
#include "codecs/src/text_error.h"

namespace qel {

// One node of a YAML document as written: scalars keep their text, style and tag, so readers
// can tell an unquoted 123 (a number) from a quoted "123" (text). Aliases are resolved into
// copies of their anchored nodes.
struct YamlNode {
  enum class Kind : std::uint8_t { Scalar, Sequence, Mapping };
  enum class Style : std::uint8_t { Plain, SingleQuoted, DoubleQuoted, Literal, Folded };

  Kind kind = Kind::Scalar;
  Style style = Style::Plain;
  std::string tag;                // as resolved by the parser ("!Name", "tag:yaml.org,2002:str")
  std::string text;               // a scalar's value
  std::vector<YamlNode> children; // a sequence's items; a mapping's keys and values alternating
  std::size_t line = 0;           // where the node starts, from 1
  std::size_t column = 0;

  bool is_mapping() const { return kind == Kind::Mapping; }
  bool is_sequence() const { return kind == Kind::Sequence; }
  std::size_t entry_count() const { return kind == Kind::Mapping ? children.size() / 2 : 0; }
  const YamlNode& key(std::size_t i) const { return children[2 * i]; }
  const YamlNode& value(std::size_t i) const { return children[2 * i + 1]; }
};

// Limits of the YAML reader.
struct YamlLimits {
  std::size_t max_depth = 128;             // nesting of sequences and mappings, aliases included
  std::size_t max_alias_nodes = 1000000;   // nodes copied for aliases, against alias bombs
  std::size_t max_alias_bytes = k_yaml_alias_bytes;  // text copied for aliases (scalars, tags)
  std::size_t max_bytes = SIZE_MAX;           // a longer text is refused before parsing
  std::size_t max_sequence_items = SIZE_MAX;  // items of one sequence
  std::size_t max_mapping_keys = SIZE_MAX;    // keys of one mapping, merged keys included
  // A plain "<<" key takes in, at its place, the entries of the mapping (or the sequence of
  // mappings) it names, as if they were written there.
  bool merge_keys = false;
};

// Why a text was refused, for readings that word the reader's faults themselves.
struct YamlFailure {
  enum class Kind {
    Syntax,         // libyaml refused the text; `reason` holds its problem and context
    NoDocument,     // the stream holds no document (empty, or only comments)
    ManyDocuments,
    TooLong,        // `limit`: max_bytes
    TooDeep,        // `limit`: the depth reached
    TooManyItems,   // `limit`: max_sequence_items
    TooManyKeys,    // `limit`: max_mapping_keys
    BadMerge,       // a merge key whose value is not a mapping or a sequence of mappings
    Aliases,        // an unknown anchor, or the alias budget spent
  };
  Kind kind = Kind::Syntax;
  std::string message;  // the whole text that parse_yaml reports
  std::string reason;   // Syntax: libyaml's own words, without the place
  std::size_t line = 0;
  std::size_t column = 0;
  std::size_t limit = 0;
};

// Parses like parse_yaml and says which limit or fault refused the text.
tl::expected<YamlNode, YamlFailure> parse_yaml_tree(std::string_view text,
                                                    const YamlLimits& limits = {});

// Parses a text holding one YAML document with libyaml. Fails with libyaml's reason and place
// ("did not find expected key at line 3 column 1, while parsing a block mapping at line 1
// column 1"), "EOF while parsing a value" for a stream without a document, "deserializing from
// YAML containing more than one document is not supported", "recursion limit exceeded at line L
// column C" (also for an alias whose copy would nest too deep), "unknown anchor at line L column
// C", "repetition limit exceeded" (aliases past either budget), or "not enough memory to read
// the YAML document".
TextResult<YamlNode> parse_yaml(std::string_view text, const YamlLimits& limits = {});

namespace yaml_detail {
class TreeBuilder;
}

// Reads a document whose top level is a sequence one item at a time, so that a long list is
// never held whole: each item is a tree of its own, with the checks, limits and messages of
// parse_yaml_tree (anchors reach from one item into the next). The text must outlive the
// reader.
class YamlItemReader {
 public:
  explicit YamlItemReader(std::string_view text, const YamlLimits& limits = {});
  ~YamlItemReader();
  YamlItemReader(const YamlItemReader&) = delete;
  YamlItemReader& operator=(const YamlItemReader&) = delete;

  // Reads up to the document's top-level node: true when it is a sequence, false for any
  // other node (parse_yaml_tree then reads the text whole). Call once, first.
  tl::expected<bool, YamlFailure> open();
  // The next item of the sequence; none after the last one, once the rest of the text has
  // been read as parse_yaml_tree reads it (one document, nothing after it). After a failure or
  // the end, not to be called again.
  tl::expected<std::optional<YamlNode>, YamlFailure> next();

 private:
  std::string_view text_;
  YamlLimits limits_;
  std::unique_ptr<yaml_detail::TreeBuilder> builder_;
  std::size_t items_ = 0;
};

}  // namespace qel
