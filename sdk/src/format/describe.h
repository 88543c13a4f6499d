#pragma once

// Describe each record once: its name, its fields in declaration order and how each field's
// value prints and reads. Every format writer, the debug form and the record reader walk these
// descriptions, so a new record is one `describe` next to its struct:
//
//   struct Bank { std::string id; std::string name; std::optional<std::string> memo; };
//   constexpr auto describe(Tag<Bank>) {
//     return record("Bank", field("id", &Bank::id), field("name", &Bank::name),
//                   field("memo", &Bank::memo));
//   }
//
// `describe` is found by argument-dependent lookup, so it may live in the record's namespace.

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>

#include "codecs/src/text_error.h"

namespace qel {

class ValueWriter;
struct ReadRules;

// The rules a field's value is read under, when they differ from the enclosing record's.
using ReadRulesFn = const ReadRules& (*)();

// Names a type in `describe` overloads.
template <class T>
struct Tag {};

// A field held in a data member.
template <class R, class V>
struct MemberField {
  using owner_type = R;
  using value_type = V;
  std::string_view name;
  V R::*member;
  bool defaulted = false;  // may be left out when read; the record's own default then stays
  bool skip_empty = false;           // not printed when its text, list or map is empty
  ReadRulesFn read_rules = nullptr;  // set: the value is read under these rules

  const V& get(const R& r) const { return r.*member; }
  void set(R& r, V&& v) const { r.*member = std::move(v); }
};

// A field reached through accessor functions (generated protobuf records).
template <class R, class V, class Get, class Set>
struct AccessorField {
  using owner_type = R;
  using value_type = V;
  std::string_view name;
  Get getter;
  Set setter;
  bool defaulted = false;
  bool skip_empty = false;
  ReadRulesFn read_rules = nullptr;

  decltype(auto) get(const R& r) const { return getter(r); }
  void set(R& r, V&& v) const { setter(r, std::move(v)); }
};

// A field held in a data member.
template <class R, class V>
constexpr MemberField<R, V> field(std::string_view name, V R::*member) {
  return {name, member};
}

// A field read with `get(record)` and written with `set(record, value)`.
template <class R, class V, class Get, class Set>
constexpr AccessorField<R, V, Get, Set> field(std::string_view name, Get get, Set set) {
  return {name, get, set};
}

// The field may be left out of a record that is read (it keeps the record's default).
template <class F>
constexpr F defaulted(F f) {
  f.defaulted = true;
  return f;
}

// The field is not printed when its value is empty (text, list, map or a text form that is
// empty); the debug form still shows it. Left out when read, it keeps the record's default.
template <class F>
constexpr F skip_if_empty(F f) {
  f.skip_empty = true;
  f.defaulted = true;
  return f;
}

// The field's value is read under `rules` (a nested reading with texts of its own).
template <class F>
constexpr F read_with(F f, ReadRulesFn rules) {
  f.read_rules = rules;
  return f;
}

// A record: a type name and its fields in declaration order.
template <class R, class... F>
struct RecordDesc {
  using type = R;
  std::string_view name;
  std::tuple<F...> fields;
  bool known_keys_only = false;  // a key it does not know refuses the mapping
};

// Describes a record with at least one field; the record type comes from the fields.
template <class F0, class... F>
constexpr auto record(std::string_view name, F0 first, F... rest) {
  return RecordDesc<typename F0::owner_type, F0, F...>{name, {first, rest...}};
}

// Describes a record without fields.
template <class R>
constexpr auto empty_record(std::string_view name) {
  return RecordDesc<R>{name, {}};
}

// The record is read only from a mapping that holds nothing but its own fields, where records
// otherwise skip the keys they do not know: the forms of a batch file that differ only in the
// options they hold are told apart this way.
template <class R, class... F>
constexpr RecordDesc<R, F...> known_keys_only(RecordDesc<R, F...> d) {
  d.known_keys_only = true;
  return d;
}

// One member of a choice written as a C++ enum: members carry no data.
template <class E>
struct EnumAlt {
  std::string_view name;        // in the formats and batch files
  E value;
  std::string_view debug_name;  // in the debug form; empty: same as `name`
};

// A member of an enum choice.
template <class E>
constexpr EnumAlt<E> unit(std::string_view name, E value, std::string_view debug_name = {}) {
  return {name, value, debug_name};
}

// A choice among data-less members, held as a C++ enum.
template <class E, std::size_t N>
struct EnumDesc {
  std::string_view name;
  std::array<EnumAlt<E>, N> alts;
  bool bare_index = false;  // a bare unsigned integer names a member by its position
  bool name_alone = false;  // only the bare name names a member: no one-entry mapping
};

// Describes an enum choice; members in declaration order.
template <class E, class... A>
constexpr auto choice(std::string_view name, EnumAlt<E> first, A... rest) {
  return EnumDesc<E, 1 + sizeof...(A)>{name, {first, rest...}};
}

// A bare unsigned integer also names a member, by its position (`algorithm: 1`). Without this a
// choice takes a position only as the key of a one-entry mapping, and a bare number is a type
// error; each choice's own rule decides.
template <class E, std::size_t N>
constexpr EnumDesc<E, N> bare_index_allowed(EnumDesc<E, N> d) {
  d.bare_index = true;
  return d;
}

// Only the bare name names a member: the one-entry mapping form is refused, a key that is not a
// text as a type error against "variant identifier", a value under a name against "unit".
template <class E, std::size_t N>
constexpr EnumDesc<E, N> name_alone_only(EnumDesc<E, N> d) {
  d.name_alone = true;
  return d;
}

// How a member of a variant choice carries its data.
enum class AltKind {
  Unit,     // nothing (the alternative type is an empty struct)
  Newtype,  // one value, the alternative itself
  Struct,   // named fields: the alternative is a described record, written as the member's body
};

// The i-th member of a variant choice describes the i-th alternative of the std::variant.
template <class T, AltKind K>
struct VariantAlt {
  using type = T;
  static constexpr AltKind kind = K;
  std::string_view name;
  std::string_view debug_name;
};

// A member without data.
template <class T>
constexpr VariantAlt<T, AltKind::Unit> unit_alt(std::string_view name,
                                                std::string_view debug_name = {}) {
  return {name, debug_name};
}
// A member carrying one value.
template <class T>
constexpr VariantAlt<T, AltKind::Newtype> newtype_alt(std::string_view name,
                                                      std::string_view debug_name = {}) {
  return {name, debug_name};
}
// A member carrying named fields (T is a described record).
template <class T>
constexpr VariantAlt<T, AltKind::Struct> struct_alt(std::string_view name,
                                                    std::string_view debug_name = {}) {
  return {name, debug_name};
}

// A choice held as a std::variant. Untagged choices write the member's value alone and read
// by trying each member in order.
template <class V, class... A>
struct VariantDesc {
  std::string_view name;
  std::tuple<A...> alts;
  bool untagged = false;
};

// Describes a tagged choice held as V, one member per alternative in order.
template <class V, class... A>
constexpr auto variant_choice(std::string_view name, A... alts) {
  static_assert(std::variant_size_v<V> == sizeof...(A), "one member per alternative");
  return VariantDesc<V, A...>{name, {alts...}, false};
}

// Describes an untagged choice held as V: written as the member's value alone.
template <class V, class... A>
constexpr auto untagged_choice(std::string_view name, A... alts) {
  static_assert(std::variant_size_v<V> == sizeof...(A), "one member per alternative");
  return VariantDesc<V, A...>{name, {alts...}, true};
}

// A value written as text in every format (ids, keys, hex and base64 fields).
template <class T>
struct TextDesc {
  std::string_view expecting;                 // names the value in a reader's type errors
  std::string (*to_text)(const T&);
  TextResult<T> (*from_text)(std::string_view);
  Status (*debug)(const T&, ValueWriter&) = nullptr;  // null: the debug form quotes the text
  std::string_view newtype_name = {};  // set: the text is wrapped in a one-value record
};

// Describes a value written as text; `debug` optionally gives its own debug form.
template <class T>
constexpr TextDesc<T> as_text(std::string_view expecting, std::string (*to_text)(const T&),
                              TextResult<T> (*from_text)(std::string_view),
                              Status (*debug)(const T&, ValueWriter&) = nullptr) {
  return {expecting, to_text, from_text, debug};
}

// A one-value record holding its text, such as CountryCode("US") (RON writes ("US")).
template <class T>
constexpr TextDesc<T> as_newtype_text(std::string_view name, std::string_view expecting,
                                      std::string (*to_text)(const T&),
                                      TextResult<T> (*from_text)(std::string_view)) {
  return {expecting, to_text, from_text, nullptr, name};
}

namespace detail {

template <class T>
std::string checked_text(const T& value) {
  return value.value();
}

template <class T>
TextResult<T> checked_from_text(std::string_view text) {
  auto value = T::try_from(std::string(text));
  if (!value) return text_error(value.error().to_string());
  return std::move(*value);
}

}  // namespace detail

// A one-value record holding a checked text (CountryCode, BicSwiftCode, Endpoint): written as
// its `value()`, read through `T::try_from(std::string)` with the check's message as the error.
template <class T>
constexpr TextDesc<T> as_checked_newtype_text(std::string_view name, std::string_view expecting) {
  return as_newtype_text<T>(name, expecting, &detail::checked_text<T>,
                            &detail::checked_from_text<T>);
}

// A one-value wrapper that the formats write and read as the value alone; the debug form shows
// Name(value).
template <class T, class V>
struct TransparentDesc {
  std::string_view name;
  V T::*member;
};

// Describes a transparent wrapper around one member.
template <class T, class V>
constexpr TransparentDesc<T, V> transparent(std::string_view name, V T::*member) {
  return {name, member};
}

// A wrapper around one tagged choice whose member is written flattened into the content that
// holds it: the content is a mapping searched, in order, for the first key that names a member;
// that entry is the member and the others are ignored. The formats and the debug form show the
// member alone, so that the enclosing choice names the wrapper once.
template <class T, class V>
struct FlattenedDesc {
  std::string_view name;  // names the content in type errors when read on its own ("struct {name}")
  V T::*member;
};

// Describes a wrapper whose one member, a tagged choice, is written flattened.
template <class T, class V>
constexpr FlattenedDesc<T, V> flattened(std::string_view name, V T::*member) {
  return {name, member};
}

// Whether `describe(Tag<T>)` exists.
template <class T>
concept Described = requires { describe(Tag<T>{}); };

// The description of T, built once.
template <class T>
inline constexpr auto description_of = describe(Tag<T>{});

}  // namespace qel
