/*
 * Turns a parsed YAML node tree into typed values by dispatching on the target type at compile
 * time: read handles built-in kinds and hands each described type to the read_desc overload for
 * its kind of description. Records go through read_record, which maps keys to positions with
 * identify and stores each value through read_field. Choices go through choose, then read_chosen
 * and read_alt_data; flattened and untagged choices take their own paths. Every step classifies
 * nodes with classify and takes its messages from the rules' say(), and each function returns at
 * its first failure, carrying the failing node's position.
 */
#pragma once

// Reading described values from a YAML node tree. The same descriptions that print a record
// read it; the ReadRules of a reading choose how keys, sequences and messages behave.
//
//   auto node = parse_yaml(text);
//   TextResult<Bank> bank = read_value<Bank>(*node, batch_file_rules());

#include <array>
#include <cstdlib>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "sdk/src/text/yaml_node.h"
#include "sdk/src/format/describe.h"
#include "sdk/src/format/read_rules.h"
#include "sdk/src/format/write_value.h"

namespace qel {

// Reads a T from `node`.
template <class T>
TextResult<T> read_value(const YamlNode& node, const ReadRules& rules = batch_file_rules());

// Reads each element of a top-level sequence as a T, stopping at the first failure.
template <class T>
TextResult<std::vector<T>> read_list(const YamlNode& node,
                                     const ReadRules& rules = batch_file_rules()) {
  // A sequence of records is an ordinary vector read, so the first failing element ends the whole
  // list.
  return read_value<std::vector<T>>(node, rules);
}

namespace detail {

// Declared ahead because field, member and container readers below recurse into read before it is
// defined.
template <class T>
TextResult<T> read(const YamlNode& node, const ReadRules& rules);

inline tl::unexpected<TextError> fail_at(const YamlNode& node, std::string message) {
  return tl::unexpected(error_at(node, std::move(message)));
}

inline tl::unexpected<TextError> wrong_type(const YamlNode& node, const Found& found,
                                            const ReadRules& rules, std::string_view expected) {
  // A tagged value always gets the dedicated tagged-value message rather than an "invalid type"
  // naming it as an enum.
  if (found.kind == Found::Kind::Tagged) return fail_at(node, rules.say().tagged_value());
  return fail_at(node, rules.say().invalid_type(found, expected));
}

template <class T>
constexpr std::string_view integer_name() {
  // The name appears in messages as the expected type; any integral type not listed here,
  // including int64_t, is named "i64".
  if constexpr (std::is_same_v<T, std::uint8_t>) return "u8";
  else if constexpr (std::is_same_v<T, std::uint16_t>) return "u16";
  else if constexpr (std::is_same_v<T, std::uint32_t>) return "u32";
  else if constexpr (std::is_same_v<T, std::uint64_t>) return "u64";
  else if constexpr (std::is_same_v<T, std::int8_t>) return "i8";
  else if constexpr (std::is_same_v<T, std::int16_t>) return "i16";
  else if constexpr (std::is_same_v<T, std::int32_t>) return "i32";
  else return "i64";
}

template <class T>
TextResult<T> read_integer(const YamlNode& node, const ReadRules& rules) {
  const Found f = classify(node);
  constexpr auto name = integer_name<T>();
  // An Unsigned value is accepted only when it is at most T's maximum: 300 read as u8 gives
  // "invalid value: integer `300`, expected u8".
  if (f.kind == Found::Kind::Unsigned) {
    if (f.unsigned_value <= static_cast<std::uint64_t>(std::numeric_limits<T>::max())) {
      return static_cast<T>(f.unsigned_value);
    }
    return fail_at(node, rules.say().invalid_value(f, name));
  }
  if (f.kind == Found::Kind::Signed) {
    // For an unsigned T every Signed value is refused; for a signed T it is accepted when it is at
    // least T's minimum.
    if constexpr (std::is_signed_v<T>) {
      if (f.signed_value >= static_cast<std::int64_t>(std::numeric_limits<T>::min())) {
        return static_cast<T>(f.signed_value);
      }
    }
    return fail_at(node, rules.say().invalid_value(f, name));
  }
  // Floats, BigIntegers, text and containers are type errors rather than value errors.
  return wrong_type(node, f, rules, name);
}

// Which field or member a key names: its position, npos for an unknown name (skipped).
inline constexpr std::size_t k_unknown = static_cast<std::size_t>(-1);

template <std::size_t N>
TextResult<std::size_t> identify(const YamlNode& key, const std::array<std::string_view, N>& names,
                                 const ReadRules& rules, std::string_view expected) {
  const auto by_name = [&](std::string_view name) {
    for (std::size_t i = 0; i < N; ++i) {
      if (names[i] == name) return i;
    }
    return k_unknown;
  };
  // Under AsText any scalar, quoted or not, is matched by its written text, so a key 1 matches a
  // field named "1".
  if (rules.integer_keys == ReadRules::IntegerKeys::AsText && key.kind == YamlNode::Kind::Scalar) {
    return by_name(key.text);
  }
  const Found f = classify(key);
  if (f.kind == Found::Kind::Text) return by_name(f.text);
  if (f.kind == Found::Kind::Unsigned && rules.integer_keys == ReadRules::IntegerKeys::ByPosition) {
    // Under ByPosition, key 1 for fields {a, b} selects b; key 5 is out of range and is treated
    // like an unknown name.
    return f.unsigned_value < N ? static_cast<std::size_t>(f.unsigned_value) : k_unknown;
  }
  // Under Refused an integer key reaches this line: "invalid type: integer `1`, expected field
  // identifier".
  return wrong_type(key, f, rules, expected);
}

template <class R, class... F>
constexpr auto field_names(const RecordDesc<R, F...>& d) {
  // Names follow declaration order, so a name's position here is the index read_field and
  // field_at_is use.
  return std::apply([](const auto&... f) { return std::array<std::string_view, sizeof...(F)>{f.name...}; },
                    d.fields);
}

// Reads `node` into field `index` of `r`.
template <class R, class... F>
Status read_field(R& r, std::size_t index, const YamlNode& node, const RecordDesc<R, F...>& d,
                  const ReadRules& rules) {
  // If index matches no field, status keeps its default success value and nothing is set.
  Status status;
  std::size_t i = 0;
  // The || fold stops at the first field whose position equals index, so only that field's reader
  // runs.
  std::apply(
      [&](const auto&... f) {
        (void)((i++ == index ? (status = [&]() -> Status {
                 using V = typename std::decay_t<decltype(f)>::value_type;
                 // A field may carry its own rules, which then govern everything read beneath it.
                 auto v = read<V>(node, f.read_rules != nullptr ? f.read_rules() : rules);
                 if (!v) return tl::unexpected(v.error());
                 f.set(r, std::move(*v));
                 return {};
               }(), true)
                             : false) ||
               ...);
      },
      d.fields);
  return status;
}

// Whether `test` holds for field `index` of the description.
template <class R, class... F, class Test>
bool field_at_is(const RecordDesc<R, F...>& d, std::size_t index, Test test) {
  bool out = false;
  std::size_t i = 0;
  // The comma fold visits every field but assigns only at index; an index past the end leaves
  // false.
  std::apply([&](const auto&... f) { ((i++ == index ? (out = test(f)) : false), ...); }, d.fields);
  return out;
}

template <class F>
constexpr bool may_be_absent(const F& f) {
  using V = typename F::value_type;
  // An optional field may always be missing; any other field only when it is marked defaulted.
  if constexpr (IsOptional<V>::value) {
    return true;
  } else {
    return f.defaulted;
  }
}

// A record from a mapping of its fields or a sequence of all of them; `expecting` names it in
// type and length errors ("struct Bank", "struct variant Create::Image").
template <class R, class... F>
TextResult<R> read_record(const YamlNode& node, const RecordDesc<R, F...>& d,
                          std::string_view expecting, const ReadRules& rules) {
  constexpr std::size_t n = sizeof...(F);
  const auto names = field_names(d);
  // Fields that are never read keep the values R{} gives them.
  R r{};
  const auto absent_ok = [&](std::size_t index) {
    return field_at_is(d, index, [](const auto& f) { return may_be_absent(f); });
  };
  const auto defaulted_at = [&](std::size_t index) {
    return field_at_is(d, index, [](const auto& f) { return f.defaulted; });
  };
  if (node.is_mapping()) {
    std::array<bool, n> seen{};
    for (std::size_t e = 0; e < node.entry_count(); ++e) {
      // Unknown names are skipped unless the description accepts only known keys; then the key's
      // text is reported with the list of field names.
      auto index = identify(node.key(e), names, rules, "field identifier");
      if (!index) return tl::unexpected(index.error());
      if (*index == k_unknown) {
        if (!d.known_keys_only) continue;
        return fail_at(node.key(e), rules.say().unknown_field(node.key(e).text, names));
      }
      // Duplicates are detected by position, so the key a and a positional key 0 naming the same
      // field also collide; the check comes before the value is read.
      if (seen[*index]) return fail_at(node.key(e), rules.say().duplicate_field(names[*index]));
      QEL_TRY(read_field(r, *index, node.value(e), d, rules));
      seen[*index] = true;
    }
    // Missing fields are checked only after every entry has been read, so the error names the
    // first missing field in declaration order.
    for (std::size_t i = 0; i < n; ++i) {
      if (!seen[i] && !absent_ok(i)) return fail_at(node, rules.say().missing_field(names[i]));
    }
    return r;
  }
  // The sequence form lists field values in declaration order and is allowed only when the rules
  // enable it.
  if (node.is_sequence() && rules.sequence_records) {
    const std::size_t count = node.children.size();
    const std::string with = std::string(expecting) + " with " + std::to_string(n) +
                             (n == 1 ? " element" : " elements");
    for (std::size_t i = 0; i < n; ++i) {
      if (i >= count) {
        // Only a defaulted field may be left off the end; an optional one that is not defaulted
        // must still be given.
        if (defaulted_at(i)) continue;
        // For three fields and two items with the last one required: "invalid length 2, expected
        // struct Bank with 3 elements".
        return fail_at(node, rules.say().invalid_length(i, with));
      }
      QEL_TRY(read_field(r, i, node.children[i], d, rules));
    }
    // Four items for three fields give "invalid length 4, expected 3 elements in sequence".
    if (count > n) {
      return fail_at(node, rules.say().invalid_length(
                               count, std::to_string(n) + (n == 1 ? " element" : " elements") +
                                          " in sequence"));
    }
    return r;
  }
  // Scalars, and sequences when the sequence form is off, fail against the record's own name.
  return wrong_type(node, classify(node), rules, expecting);
}

// Names a member with fields in reader errors: "struct variant Create::Image".
template <class Alt>
std::string struct_variant_name(std::string_view choice, const Alt& member) {
  // debug_name, when present, overrides the member's written name in this text.
  const std::string_view name = member.debug_name.empty() ? member.name : member.debug_name;
  return "struct variant " + std::string(choice) + "::" + std::string(name);
}

// The member named by a choice: its position and the node holding its data, if any.
struct Chosen {
  std::size_t index;
  // Null when the member was named alone, with no data following it.
  const YamlNode* data;
};

template <std::size_t N>
std::string variant_index_range() {
  return "variant index 0 <= i < " + std::to_string(N);
}

// `bare_index`: a bare integer names a member by its position, as the key of a one-entry
// mapping does.
template <std::size_t N>
TextResult<Chosen> choose(const YamlNode& node, const std::array<std::string_view, N>& names,
                          const ReadRules& rules, bool bare_index = false) {
  const Found f = classify(node);
  const YamlNode* key = nullptr;
  const YamlNode* data = nullptr;
  // The lambda reads key when called, so key must be set before each call to aim an unknown-name
  // error at that node.
  const auto by_name = [&](std::string_view name) -> TextResult<Chosen> {
    for (std::size_t i = 0; i < N; ++i) {
      if (names[i] == name) return Chosen{i, data};
    }
    return fail_at(*key, rules.say().unknown_variant(name, names));
  };
  // With bare_index, 1 selects the second member with no data, while 7 among three members, or any
  // negative or oversized integer, is an invalid value; other kinds fall through to the name
  // forms.
  if (bare_index) {
    if (f.kind == Found::Kind::Unsigned && f.unsigned_value < N) {
      return Chosen{static_cast<std::size_t>(f.unsigned_value), nullptr};
    }
    if (f.kind == Found::Kind::Unsigned || f.kind == Found::Kind::Signed ||
        f.kind == Found::Kind::BigInteger) {
      return fail_at(node, rules.say().invalid_value(f, variant_index_range<N>()));
    }
  }
  // With scalar_choice_names any scalar, number or quoted text alike, names a member by its
  // written text.
  if (rules.scalar_choice_names && node.kind == YamlNode::Kind::Scalar) {
    key = &node;
    return by_name(node.text);
  }
  // A string names a member alone; a one-entry mapping such as {Image: {...}} names it by its key
  // and carries the value as its data.
  if (f.kind == Found::Kind::Text) {
    key = &node;
  } else if (f.kind == Found::Kind::Mapping) {
    if (node.entry_count() != 1) {
      return fail_at(node, rules.say().invalid_value(f, "map with a single key"));
    }
    key = &node.key(0);
    data = &node.value(0);
  } else {
    return wrong_type(node, f, rules, "string or map");
  }
  if (rules.scalar_choice_names && key->kind == YamlNode::Kind::Scalar) return by_name(key->text);
  const Found k = classify(*key);
  if (k.kind == Found::Kind::Text) return by_name(k.text);
  // Unlike a record key, an out-of-range positional member key is an error rather than skipped: 3
  // among three members is "invalid value: integer `3`, expected variant index 0 <= i < 3".
  if (k.kind == Found::Kind::Unsigned && rules.integer_keys == ReadRules::IntegerKeys::ByPosition) {
    if (k.unsigned_value < N) return Chosen{static_cast<std::size_t>(k.unsigned_value), data};
    return fail_at(*key, rules.say().invalid_value(k, variant_index_range<N>()));
  }
  return wrong_type(*key, k, rules, "variant identifier");
}

template <class T> struct IsFlattened : std::false_type {};
template <class T, class V> struct IsFlattened<FlattenedDesc<T, V>> : std::true_type {};

// Whether T is described as a flattened wrapper.
template <class T>
constexpr bool is_flattened() {
  // Only described types can be flattened; the Described check keeps description_of from being
  // used on other types.
  if constexpr (Described<T>) {
    return IsFlattened<std::decay_t<decltype(description_of<T>)>>::value;
  } else {
    return false;
  }
}

template <class T, class V>
TextResult<T> read_flattened(const YamlNode& node, const FlattenedDesc<T, V>& d,
                             std::string_view expecting, const ReadRules& rules);

// A member without data may still be written with a null (or an empty list) as its data.
inline Status read_unit_data(const Chosen& chosen, const ReadRules& rules) {
  // Named alone, or under Ignored, there is nothing to check.
  if (chosen.data == nullptr || rules.unit_data == ReadRules::UnitData::Ignored) return {};
  const Found f = classify(*chosen.data);
  // Under Refused even a null is an error, reported as expecting "unit".
  if (rules.unit_data == ReadRules::UnitData::Refused) {
    return wrong_type(*chosen.data, f, rules, "unit");
  }
  // Otherwise only a null or an empty list may stand as the data.
  if (f.kind == Found::Kind::Null || (f.kind == Found::Kind::Sequence && chosen.data->children.empty())) {
    return {};
  }
  return wrong_type(*chosen.data, f, rules, "unit");
}

template <class E, std::size_t N>
TextResult<E> read_desc(const YamlNode& node, const EnumDesc<E, N>& d, const ReadRules& rules) {
  std::array<std::string_view, N> names;
  for (std::size_t i = 0; i < N; ++i) names[i] = d.alts[i].name;
  // With name_alone a one-entry mapping whose key is not text is refused as a variant identifier
  // before choose can read an integer key by position.
  if (d.name_alone && node.is_mapping() && node.entry_count() == 1) {
    const Found k = classify(node.key(0));
    if (k.kind != Found::Kind::Text) return wrong_type(node.key(0), k, rules, "variant identifier");
  }
  auto chosen = choose(node, names, rules, d.bare_index);
  if (!chosen) return tl::unexpected(chosen.error());
  // With name_alone any data is refused, so a mapping such as {Red: ~} fails; only a bare name, or
  // a bare index when allowed, succeeds.
  if (d.name_alone && chosen->data != nullptr) {
    return wrong_type(*chosen->data, classify(*chosen->data), rules, "unit");
  }
  QEL_TRY(read_unit_data(*chosen, rules));
  // The description's table supplies the enum value for the chosen position.
  return d.alts[chosen->index].value;
}

template <class V, class Alt, class D>
TextResult<V> read_alt_data(const YamlNode& node, const Chosen& chosen, const Alt& alt, const D& d,
                            const ReadRules& rules) {
  using T = typename Alt::type;
  if constexpr (Alt::kind == AltKind::Unit) {
    QEL_TRY(read_unit_data(chosen, rules));
    return V(T{});
  } else {
    // A member that needs data but was named alone gives "invalid type: unit variant, expected
    // newtype variant" or "struct variant".
    if (chosen.data == nullptr) {
      Found unit;
      unit.kind = Found::Kind::UnitVariant;
      return fail_at(node, rules.say().invalid_type(
                               unit, Alt::kind == AltKind::Newtype ? "newtype variant"
                                                                   : "struct variant"));
    }
    if constexpr (Alt::kind == AltKind::Newtype) {
      auto v = [&]() -> TextResult<T> {
        if constexpr (is_flattened<T>()) {
          // Its content is the member's own: a type error names "struct variant Create::X".
          return read_flattened(*chosen.data, description_of<T>,
                                struct_variant_name(d.name, alt), rules);
        } else {
          return read<T>(*chosen.data, rules);
        }
      }();
      if (!v) return tl::unexpected(v.error());
      return V(std::move(*v));
    } else {
      const YamlNode& data = *chosen.data;
      const std::string expecting = struct_variant_name(d.name, alt);
      // A scalar fails here against the member's "struct variant" name before any record reading
      // starts.
      if (!data.is_mapping() && !data.is_sequence()) {
        return wrong_type(data, classify(data), rules, expecting);
      }
      auto v = read_record(data, description_of<T>, expecting, rules);
      if (!v) return tl::unexpected(v.error());
      return V(std::move(*v));
    }
  }
}

// Tries one member of an untagged choice on the whole node.
template <class V, class Alt, class D>
TextResult<V> read_untagged_alt(const YamlNode& node, const Alt& alt, const D& d,
                                const ReadRules& rules) {
  using T = typename Alt::type;
  if constexpr (Alt::kind == AltKind::Unit) {
    // This message is never shown: the untagged reader replaces every failed attempt with its own
    // message.
    if (classify(node).kind != Found::Kind::Null) return text_error("not unit");
    return V(T{});
  } else if constexpr (Alt::kind == AltKind::Newtype) {
    auto v = read<T>(node, rules);
    if (!v) return tl::unexpected(v.error());
    return V(std::move(*v));
  } else {
    auto v = read_record(node, description_of<T>, struct_variant_name(d.name, alt), rules);
    if (!v) return tl::unexpected(v.error());
    return V(std::move(*v));
  }
}

// Reads the data of the member `chosen` names.
template <class V, class... A>
TextResult<V> read_chosen(const YamlNode& node, const Chosen& chosen,
                          const VariantDesc<V, A...>& d, const ReadRules& rules) {
  // choose and read_flattened only hand over in-range positions, so one member always runs and
  // result is set.
  std::optional<TextResult<V>> result;
  std::size_t i = 0;
  std::apply(
      [&](const auto&... alt) {
        (void)(((i++ == chosen.index ? (result = read_alt_data<V>(node, chosen, alt, d, rules), true)
                                     : false)) ||
               ...);
      },
      d.alts);
  return std::move(*result);
}

// Whether member `index` of the choice carries no data.
template <class V, class... A>
bool is_unit_alt(const VariantDesc<V, A...>& d, std::size_t index) {
  // Each member's kind is a compile-time constant; the fold keeps only the one at index.
  bool out = false;
  std::size_t i = 0;
  std::apply([&](const auto&... alt) {
    ((i++ == index ? (out = std::decay_t<decltype(alt)>::kind == AltKind::Unit) : false), ...);
  }, d.alts);
  return out;
}

// A flattened choice read from `node`, which must be a mapping (else a type error against
// `expecting`): the first entry whose key names a member is that member. A member without data
// takes a null or an empty mapping there.
template <class T, class V>
TextResult<T> read_flattened(const YamlNode& node, const FlattenedDesc<T, V>& d,
                             std::string_view expecting, const ReadRules& rules) {
  const Found f = classify(node);
  // Only a mapping can hold a flattened choice; anything else fails against the enclosing name.
  if (f.kind != Found::Kind::Mapping) return wrong_type(node, f, rules, expecting);
  constexpr auto& members = description_of<V>;
  const auto names = std::apply(
      [](const auto&... alt) {
        return std::array<std::string_view, sizeof...(alt)>{alt.name...};
      },
      members.alts);
  // Entries are scanned in order: keys that are not text or name no member are skipped, and the
  // first matching entry decides.
  for (std::size_t e = 0; e < node.entry_count(); ++e) {
    const Found k = classify(node.key(e));
    if (k.kind != Found::Kind::Text) continue;
    for (std::size_t i = 0; i < names.size(); ++i) {
      if (names[i] != k.text) continue;
      const YamlNode& data = node.value(e);
      if (is_unit_alt(members, i)) {
        const Found u = classify(data);
        // Here a member without data accepts a null or an empty mapping, unlike the empty list
        // read_unit_data accepts.
        if (u.kind != Found::Kind::Null &&
            !(u.kind == Found::Kind::Mapping && data.entry_count() == 0)) {
          return wrong_type(data, u, rules, "unit");
        }
      }
      // A member without data is read as if named alone; its data was checked above.
      const Chosen chosen{i, is_unit_alt(members, i) ? nullptr : &data};
      auto v = read_chosen(node, chosen, members, rules);
      if (!v) return tl::unexpected(v.error());
      T out{};
      // The member is read into a default-built T, so every other part of T keeps its default
      // value.
      out.*d.member = std::move(*v);
      return out;
    }
  }
  // Reached when no entry of the mapping names any member.
  return fail_at(node, rules.say().no_flattened_match(members.name));
}

template <class T, class V>
TextResult<T> read_desc(const YamlNode& node, const FlattenedDesc<T, V>& d,
                        const ReadRules& rules) {
  return read_flattened(node, d, "struct " + std::string(d.name), rules);
}

template <class V, class... A>
TextResult<V> read_desc(const YamlNode& node, const VariantDesc<V, A...>& d,
                        const ReadRules& rules) {
  constexpr std::size_t n = sizeof...(A);
  std::optional<TextResult<V>> result;
  // Members are tried on the whole node in declaration order and the fold stops at the first
  // success, so an earlier match wins.
  if (d.untagged) {
    std::apply(
        [&](const auto&... alt) {
          (void)(((result = read_untagged_alt<V>(node, alt, d, rules), result->has_value())) || ...);
        },
        d.alts);
    if (result && result->has_value()) return std::move(*result);
    // The individual failures are dropped and one message names the choice.
    return fail_at(node, rules.say().no_untagged_match(d.name));
  }
  const auto names = std::apply(
      [](const auto&... alt) { return std::array<std::string_view, n>{alt.name...}; }, d.alts);
  // A tagged choice has no bare-index form; only names, one-entry mappings and integer keys select
  // a member.
  auto chosen = choose(node, names, rules);
  if (!chosen) return tl::unexpected(chosen.error());
  return read_chosen(node, *chosen, d, rules);
}

template <class R, class... F>
TextResult<R> read_desc(const YamlNode& node, const RecordDesc<R, F...>& d, const ReadRules& rules) {
  return read_record(node, d, "struct " + std::string(d.name), rules);
}

template <class T, class V>
TextResult<T> read_desc(const YamlNode& node, const TransparentDesc<T, V>& d,
                        const ReadRules& rules) {
  // The wrapper is read exactly as its inner value, with no surrounding structure in the YAML.
  auto v = read<V>(node, rules);
  if (!v) return tl::unexpected(v.error());
  T out{};
  out.*d.member = std::move(*v);
  return out;
}

// Numbers of any kind as a float; an integer too large for 64 bits by its digits.
inline TextResult<double> read_float(const YamlNode& node, const ReadRules& rules) {
  const Found f = classify(node);
  switch (f.kind) {
    case Found::Kind::Float: return f.float_value;
    case Found::Kind::Unsigned: return static_cast<double>(f.unsigned_value);
    case Found::Kind::Signed: return static_cast<double>(f.signed_value);
    // An integer beyond 64 bits is converted from its digits and may lose precision.
    case Found::Kind::BigInteger: return std::strtod(std::string(f.text).c_str(), nullptr);
    default: return wrong_type(node, f, rules, "f64");
  }
}

template <class T>
TextResult<T> read_desc(const YamlNode& node, const TextDesc<T>& d, const ReadRules& rules) {
  const Found f = classify(node);
  // Only text is passed to the type's own parser; a number fails as a type error against the
  // description's expected words.
  if (f.kind != Found::Kind::Text) return wrong_type(node, f, rules, d.expecting);
  auto v = d.from_text(f.text);
  // A parse failure keeps the parser's message but takes the node's position.
  if (!v) return fail_at(node, v.error().message);
  return v;
}

template <class T>
TextResult<T> read(const YamlNode& node, const ReadRules& rules) {
  // An explicit tag names a choice member in YAML; these readings hold values as plain data.
  if (!node.tag.empty() && node.kind != YamlNode::Kind::Scalar &&
      classify(node).kind == Found::Kind::Tagged) {
    return fail_at(node, rules.say().tagged_value());
  }
  if constexpr (std::is_same_v<T, bool>) {
    const Found f = classify(node);
    if (f.kind == Found::Kind::Bool) return f.boolean;
    return wrong_type(node, f, rules, "a boolean");
  } else if constexpr (std::is_integral_v<T>) {
    return read_integer<T>(node, rules);
  } else if constexpr (std::is_same_v<T, double>) {
    return read_float(node, rules);
  } else if constexpr (std::is_same_v<T, std::string>) {
    const Found f = classify(node);
    if (f.kind == Found::Kind::Text) return std::string(f.text);
    return wrong_type(node, f, rules, "a string");
  } else if constexpr (IsOptional<T>::value) {
    // Only a null, such as ~, gives an empty optional; a quoted "null" is text and is read as the
    // inner type.
    if (classify(node).kind == Found::Kind::Null) return T{};
    auto v = read<typename T::value_type>(node, rules);
    if (!v) return tl::unexpected(v.error());
    return T(std::move(*v));
  } else if constexpr (IsVector<T>::value) {
    if (!node.is_sequence()) return wrong_type(node, classify(node), rules, "a sequence");
    T out;
    out.reserve(node.children.size());
    // The first failing element ends the read, and its error carries that element's position.
    for (const auto& child : node.children) {
      auto v = read<typename T::value_type>(child, rules);
      if (!v) return tl::unexpected(v.error());
      out.push_back(std::move(*v));
    }
    return out;
  } else if constexpr (IsTextMap<T>::value) {
    if (!node.is_mapping()) return wrong_type(node, classify(node), rules, "a map");
    T out;
    for (std::size_t e = 0; e < node.entry_count(); ++e) {
      // Keys must be text, so a plain number key fails as a type error against "a string".
      auto key = read<std::string>(node.key(e), rules);
      if (!key) return tl::unexpected(key.error());
      auto v = read<typename T::mapped_type>(node.value(e), rules);
      if (!v) return tl::unexpected(v.error());
      out.insert_or_assign(std::move(*key), std::move(*v));  // a repeated key replaces
    }
    return out;
  } else if constexpr (IsTuple<T>::value) {
    constexpr std::size_t n = std::tuple_size_v<T>;
    const std::string expected = "a tuple of size " + std::to_string(n);
    if (!node.is_sequence()) return wrong_type(node, classify(node), rules, expected);
    const std::size_t count = node.children.size();
    T out;
    Status status;
    std::size_t i = 0;
    // The && fold stops at the first failure; i counts items read, so a short sequence is reported
    // with the number present.
    std::apply(
        [&](auto&... item) {
          (void)((status = [&]() -> Status {
                    if (i >= count) return fail_at(node, rules.say().invalid_length(i, expected));
                    auto v = read<std::decay_t<decltype(item)>>(node.children[i++], rules);
                    if (!v) return tl::unexpected(v.error());
                    item = std::move(*v);
                    return {};
                  }(),
                  status.has_value()) &&
                 ...);
        },
        out);
    QEL_TRY(status);
    // Extra items are refused unless the rules allow them: four items for a pair give "invalid
    // length 4, expected 2 elements in sequence".
    if (count > n && !rules.tuple_extra_items_ignored) {
      return fail_at(node, rules.say().invalid_length(count, std::to_string(n) +
                                                                 " elements in sequence"));
    }
    return out;
  } else if constexpr (Described<T>) {
    return read_desc(node, description_of<T>, rules);
  } else {
    // Reached only for a type with no description, turning the gap into a compile error.
    static_assert(k_always_false<T>, "describe(Tag<T>) is missing for this type");
  }
}

}  // namespace detail

template <class T>
TextResult<T> read_value(const YamlNode& node, const ReadRules& rules) {
  // The public entry point; every nested value goes through detail::read with the same rules
  // unless a field supplies its own.
  return detail::read<T>(node, rules);
}

}  // namespace qel
