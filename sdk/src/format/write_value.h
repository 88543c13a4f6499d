/*
 * Walks a value depth first and turns it into ValueWriter calls, choosing the path at compile time
 * by type. Built-in kinds map directly onto writer calls; any other type is written through the
 * description that description_of gives it (record, transparent wrapper, flattened member, enum,
 * variant or text). The Debug flag selects the debug form, which writes every field, shows
 * transparent wrappers and the platform's time field names, keeps untagged variants tagged and
 * lets text descriptions use their debug hook. Each step returns the first failing Status at once,
 * so a writer sees no further calls after an error.
 */
#pragma once

// The walk of a value through its description, feeding a ValueWriter. Built-in kinds:
// bool, integers, std::string, std::optional, std::vector (bytes as a list of numbers),
// std::map with text keys, std::pair / std::tuple, and points in time (the record SystemTime).

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "sdk/src/format/describe.h"
#include "sdk/src/format/value_writer.h"

namespace qel {

// A point in time as records hold it.
using TimePoint = std::chrono::system_clock::time_point;

// Writes `value` for the formats (JSON, YAML, RON, CSV).
template <class T>
Status write_value(ValueWriter& w, const T& value);

// Writes `value` for the debug form: as write_value, but texts with a debug hook use it.
template <class T>
Status write_debug_value(ValueWriter& w, const T& value);

namespace detail {

template <class T> struct IsOptional : std::false_type {};
template <class T> struct IsOptional<std::optional<T>> : std::true_type {};
template <class T> struct IsVector : std::false_type {};
template <class T, class A> struct IsVector<std::vector<T, A>> : std::true_type {};
template <class T> struct IsTextMap : std::false_type {};
template <class V, class C, class A>
struct IsTextMap<std::map<std::string, V, C, A>> : std::true_type {};
template <class T> struct IsTuple : std::false_type {};
template <class A, class B> struct IsTuple<std::pair<A, B>> : std::true_type {};
template <class... T> struct IsTuple<std::tuple<T...>> : std::true_type {};
// Depends on T, so the static_assert in walk fires only when that branch is instantiated for a
// type without a description.
template <class> inline constexpr bool k_always_false = false;

template <bool Debug, class T>
Status walk(ValueWriter& w, const T& v);

template <bool Debug>
Status walk_time(ValueWriter& w, const TimePoint& t) {
  const auto since = t.time_since_epoch();
  // Times before the epoch go through the writer's fail, so each format reports the error its own
  // way.
  if (since.count() < 0) return w.fail("SystemTime must be later than UNIX_EPOCH");
  const auto secs = std::chrono::duration_cast<std::chrono::seconds>(since);
  // The nanoseconds are the remainder under one second, so 1.5 s after the epoch is written as 1
  // and 500000000.
  const auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(since - secs);
  // The debug form shows the platform's own field names, as the system clock prints itself.
  QEL_TRY(w.begin_record("SystemTime", 2));
  QEL_TRY(w.field(Debug ? "tv_sec" : "secs_since_epoch"));
  QEL_TRY(w.unsigned_integer(static_cast<std::uint64_t>(secs.count())));
  QEL_TRY(w.field(Debug ? "tv_nsec" : "nanos_since_epoch"));
  QEL_TRY(w.unsigned_integer(static_cast<std::uint64_t>(nanos.count())));
  return w.end_record();
}

template <class T> struct IsTextDesc : std::false_type {};
template <class T> struct IsTextDesc<TextDesc<T>> : std::true_type {};

// Whether a value counts as empty for fields printed only when not empty (an absent optional
// value, an empty text, list or map, or an empty text form).
template <class T>
bool is_empty_value(const T& v) {
  // Optional is tested first. Any type with empty() counts by that, and a text description counts
  // by whether its text form is empty, so a number or a bool is never empty.
  if constexpr (IsOptional<T>::value) {
    return !v.has_value();
  } else if constexpr (requires { v.empty(); }) {
    return v.empty();
  } else if constexpr (Described<T>) {
    if constexpr (IsTextDesc<std::decay_t<decltype(description_of<T>)>>::value) {
      return description_of<T>.to_text(v).empty();
    } else {
      return false;
    }
  } else {
    return false;
  }
}

// Whether the field is written; the debug form writes every field.
template <bool Debug, class R, class F>
bool is_written(const R& r, const F& f) {
  // A field is skipped only outside the debug form, and only when it is marked skip_empty and its
  // value is empty.
  return Debug || !f.skip_empty || !is_empty_value(f.get(r));
}

template <bool Debug, class R, class F>
Status walk_field(ValueWriter& w, const R& r, const F& f) {
  if (!is_written<Debug>(r, f)) return {};
  QEL_TRY(w.field(f.name));
  return walk<Debug>(w, f.get(r));
}

template <bool Debug, class R, class... F>
Status walk_fields(ValueWriter& w, const R& r, const RecordDesc<R, F...>& d) {
  Status status;
  // The && fold stops at the first field whose status tests false, leaving that failure in status;
  // with no fields the default Status is returned.
  std::apply([&](const auto&... f) { (void)((status = walk_field<Debug>(w, r, f)) && ...); },
             d.fields);
  return status;
}

template <bool Debug, class R, class... F>
std::size_t written_field_count(const R& r, const RecordDesc<R, F...>& d) {
  // Applies the same test walk_field uses, so the size given to begin_record equals the number of
  // fields written; the YAML writer relies on this, writing "{}" for a size of 0.
  return std::apply([&](const auto&... f) { return (std::size_t{0} + ... + is_written<Debug>(r, f)); },
                    d.fields);
}

template <bool Debug, class R, class... F>
Status walk_desc(ValueWriter& w, const R& r, const RecordDesc<R, F...>& d) {
  QEL_TRY(w.begin_record(d.name, written_field_count<Debug>(r, d)));
  QEL_TRY(walk_fields<Debug>(w, r, d));
  return w.end_record();
}

template <bool Debug, class T, class V>
Status walk_desc(ValueWriter& w, const T& v, const TransparentDesc<T, V>& d) {
  // Only the debug form shows the wrapper; the formats write the wrapped member alone.
  if constexpr (Debug) {
    QEL_TRY(w.begin_newtype_struct(d.name));
    QEL_TRY(walk<Debug>(w, v.*d.member));
    return w.end_newtype_struct();
  } else {
    return walk<Debug>(w, v.*d.member);
  }
}

template <bool Debug, class T, class V>
Status walk_desc(ValueWriter& w, const T& v, const FlattenedDesc<T, V>& d) {
  return walk<Debug>(w, v.*d.member);
}

template <bool Debug, class E, std::size_t N>
Status walk_desc(ValueWriter& w, const E& v, const EnumDesc<E, N>& d) {
  // The first alternative equal to v wins, and an empty debug_name falls back to the format name.
  for (const auto& alt : d.alts) {
    if (alt.value == v) {
      return w.unit_variant({d.name, alt.name, alt.debug_name.empty() ? alt.name : alt.debug_name});
    }
  }
  // A value matching no alternative, such as a number cast into the enum, fails with that number
  // and the type's name.
  return w.fail("unknown member " + std::to_string(static_cast<long long>(v)) + " of " +
                std::string(d.name));
}

template <bool Debug, class T, AltKind K, class D>
Status walk_alt(ValueWriter& w, const T& v, const VariantAlt<T, K>& alt, const D& d) {
  const VariantName name{d.name, alt.name, alt.debug_name.empty() ? alt.name : alt.debug_name};
  // Outside the debug form, untagged variants drop the member name: a unit member becomes none(),
  // and any other member writes its value alone.
  if (d.untagged && !Debug) {
    if constexpr (K == AltKind::Unit) {
      return w.none();
    } else {
      return walk<Debug>(w, v);
    }
  }
  if constexpr (K == AltKind::Unit) {
    return w.unit_variant(name);
  } else if constexpr (K == AltKind::Newtype) {
    QEL_TRY(w.begin_newtype_variant(name));
    QEL_TRY(walk<Debug>(w, v));
    return w.end_newtype_variant();
  } else {
    // A struct member's body is its own record description; its fields are written inside the
    // variant's begin and end rather than a record's.
    constexpr auto& body = description_of<T>;
    QEL_TRY(w.begin_struct_variant(name, std::tuple_size_v<decltype(body.fields)>));
    QEL_TRY(walk_fields<Debug>(w, v, body));
    return w.end_struct_variant();
  }
}

template <bool Debug, class V, class... A, std::size_t... I>
Status walk_variant(ValueWriter& w, const V& v, const VariantDesc<V, A...>& d,
                    std::index_sequence<I...>) {
  Status status;
  (void)((v.index() == I
              ? (status = walk_alt<Debug>(w, std::get<I>(v), std::get<I>(d.alts), d), true)
              : false) ||
         ...);
  return status;
}

template <bool Debug, class V, class... A>
Status walk_desc(ValueWriter& w, const V& v, const VariantDesc<V, A...>& d) {
  return walk_variant<Debug>(w, v, d, std::index_sequence_for<A...>{});
}

template <bool Debug, class T>
Status walk_desc(ValueWriter& w, const T& v, const TextDesc<T>& d) {
  if constexpr (Debug) {
    // A debug hook writes the whole value itself, bypassing to_text.
    if (d.debug != nullptr) return d.debug(v, w);
  }
  // With a newtype_name the text is wrapped in both forms, unlike a transparent description.
  if (d.newtype_name.empty()) return w.text(d.to_text(v));
  QEL_TRY(w.begin_newtype_struct(d.newtype_name));
  QEL_TRY(w.text(d.to_text(v)));
  return w.end_newtype_struct();
}

template <bool Debug, class T>
Status walk(ValueWriter& w, const T& v) {
  // bool is tested before the integer branches because it is itself an integral type.
  if constexpr (std::is_same_v<T, bool>) {
    return w.boolean(v);
  } else if constexpr (std::is_integral_v<T> && std::is_unsigned_v<T>) {
    return w.unsigned_integer(v);
  } else if constexpr (std::is_integral_v<T>) {
    return w.signed_integer(v);
  } else if constexpr (std::is_same_v<T, double>) {
    return w.floating(v);
  } else if constexpr (std::is_same_v<T, std::string>) {
    return w.text(v);
  } else if constexpr (std::is_same_v<T, TimePoint>) {
    return walk_time<Debug>(w, v);
  } else if constexpr (IsOptional<T>::value) {
    if (!v) return w.none();
    QEL_TRY(w.begin_some());
    QEL_TRY(walk<Debug>(w, *v));
    return w.end_some();
  } else if constexpr (IsVector<T>::value) {
    // A byte vector arrives here too and is written as a list of unsigned numbers, with one
    // element() per byte.
    QEL_TRY(w.begin_list(v.size()));
    for (const auto& item : v) {
      QEL_TRY(w.element());
      QEL_TRY(walk<Debug>(w, item));
    }
    return w.end_list();
  } else if constexpr (IsTextMap<T>::value) {
    QEL_TRY(w.begin_map(v.size()));
    for (const auto& [key, item] : v) {
      QEL_TRY(w.map_key(key));
      QEL_TRY(walk<Debug>(w, item));
    }
    return w.end_map();
  } else if constexpr (IsTuple<T>::value) {
    QEL_TRY(w.begin_tuple(std::tuple_size_v<T>));
    Status status;
    // Calls element() and then the item's walk for each member in order; the fold stops at the
    // first failure, which is returned before end_tuple.
    std::apply(
        [&](const auto&... item) {
          (void)((status = w.element(), status && (status = walk<Debug>(w, item), status)) &&
                 ...);
        },
        v);
    QEL_TRY(status);
    return w.end_tuple();
  } else if constexpr (Described<T>) {
    return walk_desc<Debug>(w, v, description_of<T>);
  } else {
    static_assert(k_always_false<T>, "describe(Tag<T>) is missing for this type");
  }
}

}  // namespace detail

template <class T>
Status write_value(ValueWriter& w, const T& value) {
  return detail::walk<false>(w, value);
}

template <class T>
Status write_debug_value(ValueWriter& w, const T& value) {
  return detail::walk<true>(w, value);
}

}  // namespace qel
