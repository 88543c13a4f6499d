#pragma once

// How the command line reads a typed value from one argument's text. A type is readable when
// `CliValue<T>` has `parse` (the value, or the reason it is refused) and may list its
// `possible_values` for help and errors. Enum choices list their words with `CliWords`.

#include <array>
#include <cstdint>
#include <limits>
#include <span>
#include <string>
#include <string_view>
#include <tl/expected.hpp>
#include <type_traits>
#include <utility>

#include "qel_cli/src/context/log_level.h"
#include "qel_cli/src/utils/bin_format.h"
#include "qel_cli/src/utils/key_value.h"
#include "qel_cli/src/utils/parse_integer.h"
#include "sdk/src/account/account_id.h"
#include "sdk/src/collections/public_key.h"
#include "sdk/src/collections/resource_id.h"
#include "sdk/src/format/format.h"
#include "codecs/src/uuid.h"

namespace qel::cli {

// A value, or why its text is refused (empty: only "not one of the possible values").
template <class T>
using CliParsed = tl::expected<T, std::string>;

template <class T>
struct CliValue;

// An enum read by its exact words, listed in help and in errors.
template <class E, std::size_t N>
struct CliWords {
  std::array<std::pair<std::string_view, E>, N> words;

  CliParsed<E> parse(std::string_view text) const {
    for (const auto& [word, value] : words) {
      if (word == text) return value;
    }
    return tl::unexpected(std::string());
  }
  std::array<std::string_view, N> possible_values() const {
    std::array<std::string_view, N> out{};
    for (std::size_t i = 0; i < N; ++i) out[i] = words[i].first;
    return out;
  }
};

template <>
struct CliValue<std::string> {
  static CliParsed<std::string> parse(std::string_view text) { return std::string(text); }
};

// Unsigned numbers in decimal, refused with the integer parser's words (parse_integer.h).
template <class T>
requires(std::is_integral_v<T>&& std::is_unsigned_v<T> &&
         !std::is_same_v<T, bool>) struct CliValue<T> {
  static CliParsed<T> parse(std::string_view text) {
    auto value = parse_unsigned(text, std::numeric_limits<T>::max());
    if (!value) return tl::unexpected(std::move(value.error()));
    return static_cast<T>(*value);
  }
};

template <>
struct CliValue<BinFormat> {
  static constexpr CliWords<BinFormat, 5> k_words{{{{"hex-str", BinFormat::HexStr},
                                                    {"uuid", BinFormat::Uuid},
                                                    {"int-array", BinFormat::IntArray},
                                                    {"hex-array", BinFormat::HexArray},
                                                    {"base64", BinFormat::Base64}}}};
  static CliParsed<BinFormat> parse(std::string_view text) { return k_words.parse(text); }
  static auto possible_values() { return k_words.possible_values(); }
};

template <>
struct CliValue<LogLevel> {
  static CliParsed<LogLevel> parse(std::string_view text) {
    if (auto level = log_level_from_name(text)) return *level;
    return tl::unexpected(std::string());
  }
  static auto possible_values() { return k_log_level_names; }
};

// Any letter case; other text is refused with "no match".
template <>
struct CliValue<Format> {
  static CliParsed<Format> parse(std::string_view text) {
    auto format = format_from_str(text);
    if (!format) return tl::unexpected(format.error().message);
    return *format;
  }
};

// Dashes anywhere, then 32 hex digits; refused with the account-id error's text.
template <>
struct CliValue<AccountId> {
  static CliParsed<AccountId> parse(std::string_view text) {
    auto id = AccountId::from_str(text);
    if (!id) return tl::unexpected(std::string(to_string(id.error())));
    return *id;
  }
};

// Standard base64 ("=" fill optional); refused with the base64 decoder's text.
template <>
struct CliValue<PublicKey> {
  static CliParsed<PublicKey> parse(std::string_view text) {
    auto key = PublicKey::from_str(text);
    if (!key) return tl::unexpected(std::move(key.error().message));
    return std::move(*key);
  }
};

// Any of the four UUID forms, either case; refused with the UUID parser's text.
template <>
struct CliValue<Uuid> {
  static CliParsed<Uuid> parse(std::string_view text) {
    auto uuid = parse_uuid(text);
    if (!uuid) return tl::unexpected(std::move(uuid.error().message));
    return *uuid;
  }
};

// A UUID in any of its forms, else even-length hex; refused with the id parser's text.
template <>
struct CliValue<ResourceId> {
  static CliParsed<ResourceId> parse(std::string_view text) {
    auto id = resource_id_from_text(text);
    if (!id) return tl::unexpected(std::move(id.error().message));
    return std::move(*id);
  }
};

// "key=value"; refused with "missing value".
template <>
struct CliValue<KeyValue> {
  static CliParsed<KeyValue> parse(std::string_view text) { return parse_key_value(text); }
};

// "key=value" as a pair of texts (filters whose records keep the pairs as lists of two texts);
// refused with "missing value".
template <>
struct CliValue<std::pair<std::string, std::string>> {
  static CliParsed<std::pair<std::string, std::string>> parse(std::string_view text) {
    auto pair = parse_key_value(text);
    if (!pair) return tl::unexpected(std::move(pair.error()));
    return std::pair<std::string, std::string>(std::move(pair->key), std::move(pair->value));
  }
};

// A type read by its own `from_str`, which gives a TextResult; refused with its message.
//   template <> struct CliValue<Bic> : CliFromStr<Bic> {};
template <class T>
struct CliFromStr {
  static CliParsed<T> parse(std::string_view text) {
    auto value = T::from_str(text);
    if (!value) return tl::unexpected(std::move(value.error().message));
    return std::move(*value);
  }
};

// "true" or "false", exactly.
template <>
struct CliValue<bool> {
  static constexpr CliWords<bool, 2> k_words{{{{"true", true}, {"false", false}}}};
  static CliParsed<bool> parse(std::string_view text) { return k_words.parse(text); }
  static auto possible_values() { return k_words.possible_values(); }
};

// Whether the command line can read a T.
template <class T>
concept CliReadable = requires(std::string_view text) {
  { CliValue<T>::parse(text) } -> std::same_as<CliParsed<T>>;
};

// Whether T lists its possible values.
template <class T>
concept HasPossibleValues = requires {
  CliValue<T>::possible_values();
};

// Whether T's text is a secret (`CliValue<T>::is_secret`): an argument of that type is a secret
// whether or not its declaration says so.
template <class T>
concept IsSecretValue = requires {
  requires CliValue<T>::is_secret;
};

}  // namespace qel::cli
