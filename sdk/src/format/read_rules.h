#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "codecs/src/text_error.h"
#include "sdk/src/text/yaml_node.h"

namespace qel {

// What a node holds under the record readers' rules: plain scalars resolve to null, booleans,
// numbers or text; quoted and block scalars are always text; "!!str" forces text; any other
// explicit tag makes the node a tagged value.
struct Found {
  enum class Kind {
    Null, Bool, Unsigned, Signed, BigInteger, Float, Text, Sequence, Mapping, Tagged,
    UnitVariant,  // a choice member written by name alone where data was expected
  };
  Kind kind = Kind::Null;
  bool boolean = false;
  std::uint64_t unsigned_value = 0;
  std::int64_t signed_value = 0;
  double float_value = 0;
  std::string_view text;  // a scalar's text (Text, BigInteger)

  // The serde-style words for the value: "integer `5`", "string \"x\"", "map", "unit value".
  std::string describe() const;
};

// Classifies a node; `text` points into the node.
Found classify(const YamlNode& node);

// The messages of one reading. The defaults are the batch-file texts; a reading with other
// words overrides what differs.
class ReadMessages {
 public:
  virtual ~ReadMessages() = default;
  // How a found value is named inside the messages below (Found::describe by default).
  virtual std::string describe(const Found& found) const;
  // "invalid type: {found}, expected {expected}"
  virtual std::string invalid_type(const Found& found, std::string_view expected) const;
  // "invalid value: {found}, expected {expected}"
  virtual std::string invalid_value(const Found& found, std::string_view expected) const;
  // "invalid length {length}, expected {expected}"
  virtual std::string invalid_length(std::size_t length, std::string_view expected) const;
  // "missing field `{name}`"
  virtual std::string missing_field(std::string_view name) const;
  // "duplicate field `{name}`"
  virtual std::string duplicate_field(std::string_view name) const;
  // "unknown field `{name}`, expected `a` or `b`" (as the variant list below)
  virtual std::string unknown_field(std::string_view name,
                                    std::span<const std::string_view> expected) const;
  // "unknown variant `{name}`, expected one of `A`, `B`, `C`" (`A` or `B`; `A`; "there are no
  // variants")
  virtual std::string unknown_variant(std::string_view name,
                                      std::span<const std::string_view> expected) const;
  // "data did not match any variant of untagged enum {type}"
  virtual std::string no_untagged_match(std::string_view type) const;
  // "no variant of enum {type} found in flattened data"
  virtual std::string no_flattened_match(std::string_view type) const;
  // A tagged value where none is allowed.
  virtual std::string tagged_value() const;
};

// How one reading treats records and keys. Every reading builds on the same reader and sets
// only these.
struct ReadRules {
  enum class IntegerKeys {
    ByPosition,  // an unsigned integer key selects a field (or a choice member) by position
    Refused,     // an integer key is a type error against "field identifier"
    AsText,      // every scalar key is compared by its written text (a number is a name)
  };
  // What may stand under the name of a choice member that carries no data.
  enum class UnitData {
    NullOrEmpty,  // a null or an empty list
    Refused,      // nothing: any value, null included, is a type error against "unit"
    Ignored,      // anything, passed over
  };
  IntegerKeys integer_keys = IntegerKeys::ByPosition;
  UnitData unit_data = UnitData::NullOrEmpty;
  bool sequence_records = true;        // a record may be a sequence of all its field values
  bool scalar_choice_names = false;    // any scalar names a choice member by its written text
  bool tuple_extra_items_ignored = false;  // a tuple may have more items than it reads
  const ReadMessages* messages = nullptr;

  const ReadMessages& say() const;
};

// The rules of batch and migration files: exact keys, unknown keys skipped at every depth, a
// repeated record key refused, integer keys by position, the sequence form, serde-style texts.
const ReadRules& batch_file_rules();

// An error at `node`.
TextError error_at(const YamlNode& node, std::string message);

}  // namespace qel
