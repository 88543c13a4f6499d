#pragma once

#include "sdk/document.pb.h"

namespace qel::protos {

// Equality of two document values: same kind and same value. Unlike the generic record
// comparison, floats compare as IEEE numbers (NaN never equal, -0.0 equal to 0.0), and
// int8_value 5 differs from int32_value 5.
bool values_equal(const sdk::Value& a, const sdk::Value& b);

}  // namespace qel::protos
