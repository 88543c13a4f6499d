/*
 * Tests values_equal on sdk::Value. Two values are equal only when the same kind is set on both
 * and their payloads match. Each side of a case is a Set callback that make applies to a fresh
 * Value, and a null callback leaves the value with no kind set. The table covers: kinds that
 * differ while holding the same number; unset against zero; exact string and byte comparison,
 * including zero bytes; floating values, where NaN differs from itself and -0.0 equals 0.0; and
 * hashmaps, compared by key and value whatever their order.
 */
#include "protos/src/value_eq.h"

#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

namespace qel::protos {
namespace {

using Set = std::function<void(sdk::Value&)>;

// A null Set leaves the Value with nothing set, which must differ from a Value holding a zero or
// an empty string.
sdk::Value make(const Set& set) {
  sdk::Value value;
  if (set) set(value);
  return value;
}

Set hashmap(std::map<std::string, std::string> entries) {
  // The entries are captured by value, so the callback stays usable after the hashmap argument is
  // gone.
  return [entries](sdk::Value& v) {
    auto* map = v.mutable_hashmap_value()->mutable_value();
    for (const auto& [key, text] : entries) (*map)[key] = text;
  };
}

// One row of the table: the two builders and whether values_equal must report them equal.
struct ValueEqCase {
  std::string_view name;
  Set a;
  Set b;
  bool equal;
};

// Quiet NaNs for the checks that a NaN never equals anything, not even the same value.
constexpr double k_nan = std::numeric_limits<double>::quiet_NaN();
constexpr float k_nan_f = std::numeric_limits<float>::quiet_NaN();

TEST(ValuesEqual, Cases) {
  // Pairs of each kind set to the same value must compare equal. Different kinds must not, even
  // when the numbers match or both are empty, as with an empty string against empty bytes.
  const ValueEqCase k_cases[] = {
      {"both empty", nullptr, nullptr, true},
      {"empty against int32 0", nullptr, [](auto& v) { v.set_int32_value(0); }, false},
      {"int32 0 against empty", [](auto& v) { v.set_int32_value(0); }, nullptr, false},
      {"int8 5 against int32 5", [](auto& v) { v.set_int8_value(5); },
       [](auto& v) { v.set_int32_value(5); }, false},
      {"uint8 5 against int8 5", [](auto& v) { v.set_uint8_value(5); },
       [](auto& v) { v.set_int8_value(5); }, false},
      {"int16 70000 same", [](auto& v) { v.set_int16_value(70000); },
       [](auto& v) { v.set_int16_value(70000); }, true},
      {"uint16 1 against 2", [](auto& v) { v.set_uint16_value(1); },
       [](auto& v) { v.set_uint16_value(2); }, false},
      {"uint32 max same", [](auto& v) { v.set_uint32_value(UINT32_MAX); },
       [](auto& v) { v.set_uint32_value(UINT32_MAX); }, true},
      {"int64 min same", [](auto& v) { v.set_int64_value(INT64_MIN); },
       [](auto& v) { v.set_int64_value(INT64_MIN); }, true},
      {"uint64 against int64", [](auto& v) { v.set_uint64_value(1); },
       [](auto& v) { v.set_int64_value(1); }, false},
      {"bool false same", [](auto& v) { v.set_bool_value(false); },
       [](auto& v) { v.set_bool_value(false); }, true},
      {"bool true against false", [](auto& v) { v.set_bool_value(true); },
       [](auto& v) { v.set_bool_value(false); }, false},
      {"string same", [](auto& v) { v.set_string_value("abc"); },
       [](auto& v) { v.set_string_value("abc"); }, true},
      {"string prefix", [](auto& v) { v.set_string_value("abc"); },
       [](auto& v) { v.set_string_value("ab"); }, false},
      {"empty string against empty bytes", [](auto& v) { v.set_string_value(""); },
       [](auto& v) { v.set_bytes_value(""); }, false},
      {"bytes with zero byte", [](auto& v) { v.set_bytes_value(std::string("a\0b", 3)); },
       [](auto& v) { v.set_bytes_value(std::string("a\0c", 3)); }, false},
      {"bytes same", [](auto& v) { v.set_bytes_value(std::string("\x00\xff", 2)); },
       [](auto& v) { v.set_bytes_value(std::string("\x00\xff", 2)); }, true},
      {"double NaN against itself", [](auto& v) { v.set_double_value(k_nan); },
       [](auto& v) { v.set_double_value(k_nan); }, false},
      {"float NaN against itself", [](auto& v) { v.set_float_value(k_nan_f); },
       [](auto& v) { v.set_float_value(k_nan_f); }, false},
      {"double -0.0 against 0.0", [](auto& v) { v.set_double_value(-0.0); },
       [](auto& v) { v.set_double_value(0.0); }, true},
      {"float -0.0 against 0.0", [](auto& v) { v.set_float_value(-0.0f); },
       [](auto& v) { v.set_float_value(0.0f); }, true},
      {"float 0.0 against double 0.0", [](auto& v) { v.set_float_value(0.0f); },
       [](auto& v) { v.set_double_value(0.0); }, false},
      {"double 1.5 same", [](auto& v) { v.set_double_value(1.5); },
       [](auto& v) { v.set_double_value(1.5); }, true},
      {"hashmaps both empty", hashmap({}), hashmap({}), true},
      {"hashmap empty against empty value", hashmap({}), nullptr, false},
      {"hashmaps same entries", hashmap({{"a", "1"}, {"b", "2"}}),
       hashmap({{"b", "2"}, {"a", "1"}}), true},
      {"hashmaps differ in one value", hashmap({{"a", "1"}, {"b", "2"}}),
       hashmap({{"a", "1"}, {"b", "3"}}), false},
      {"hashmaps differ in one key", hashmap({{"a", "1"}, {"b", "2"}}),
       hashmap({{"a", "1"}, {"c", "2"}}), false},
      {"hashmaps differ in size", hashmap({{"a", "1"}}), hashmap({{"a", "1"}, {"b", "2"}}),
       false},
      {"hashmap subset the other way", hashmap({{"a", "1"}, {"b", "2"}}), hashmap({{"a", "1"}}),
       false},
  };
  for (const auto& c : k_cases) {
    SCOPED_TRACE(c.name);
    // Both values are built fresh for each case, and the case name is attached to any failure.
    EXPECT_EQ(values_equal(make(c.a), make(c.b)), c.equal);
  }
}

TEST(ValuesEqual, HashmapsBuiltInDifferentOrderAreEqual) {
  sdk::Value a;
  sdk::Value b;
  auto& left = *a.mutable_hashmap_value()->mutable_value();
  auto& right = *b.mutable_hashmap_value()->mutable_value();
  // Fifty entries are inserted in opposite orders. Protobuf maps promise no iteration order, so
  // equality has to match entries by key.
  for (int i = 0; i < 50; ++i) left[std::to_string(i)] = std::to_string(i * 7);
  for (int i = 49; i >= 0; --i) right[std::to_string(i)] = std::to_string(i * 7);
  EXPECT_TRUE(values_equal(a, b));
}

}  // namespace
}  // namespace qel::protos
