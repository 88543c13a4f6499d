/*
 * Compares two document values by first matching which kind each holds and then the field of that
 * kind, with hashmaps compared entry by entry through maps_equal.
 */
#include "protos/src/value_eq.h"

namespace qel::protos {

namespace {

// Equal sizes plus every left key found in the right map with an equal value imply the same map,
// because map keys are unique; {a:1} against {a:1, b:2} stops at the size check.
bool maps_equal(const sdk::MapWrapper& a, const sdk::MapWrapper& b) {
  const auto& left = a.value();
  const auto& right = b.value();
  if (left.size() != right.size()) return false;
  for (const auto& [key, text] : left) {
    const auto found = right.find(key);
    if (found == right.end() || found->second != text) return false;
  }
  return true;
}

}  // namespace

bool values_equal(const sdk::Value& a, const sdk::Value& b) {
  // The switch reads b through a's kind, which is only sound once both kinds match.
  if (a.value_case() != b.value_case()) return false;
  switch (a.value_case()) {
    case sdk::Value::VALUE_NOT_SET:
      return true;
    case sdk::Value::kStringValue:
      return a.string_value() == b.string_value();
    case sdk::Value::kInt8Value:
      return a.int8_value() == b.int8_value();
    case sdk::Value::kInt16Value:
      return a.int16_value() == b.int16_value();
    case sdk::Value::kInt32Value:
      return a.int32_value() == b.int32_value();
    case sdk::Value::kInt64Value:
      return a.int64_value() == b.int64_value();
    case sdk::Value::kUint8Value:
      return a.uint8_value() == b.uint8_value();
    case sdk::Value::kUint16Value:
      return a.uint16_value() == b.uint16_value();
    case sdk::Value::kUint32Value:
      return a.uint32_value() == b.uint32_value();
    case sdk::Value::kUint64Value:
      return a.uint64_value() == b.uint64_value();
    case sdk::Value::kDoubleValue:
      return a.double_value() == b.double_value();
    case sdk::Value::kFloatValue:
      return a.float_value() == b.float_value();
    case sdk::Value::kBoolValue:
      return a.bool_value() == b.bool_value();
    case sdk::Value::kBytesValue:
      return a.bytes_value() == b.bytes_value();
    case sdk::Value::kHashmapValue:
      return maps_equal(a.hashmap_value(), b.hashmap_value());
  }
  // Reached only for a kind number the switch does not list.
  return false;
}

}  // namespace qel::protos
