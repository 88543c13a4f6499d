#pragma once

#include <string>

namespace qel {

// The shortest decimal digits that read back as `value`, laid out as JSON and YAML write
// floats: "5.0", "0.25", "0.0001", "1e20", "1.5e-7" (exponent form below 1e-5 and from 1e16).
// Only for finite values.
std::string format_float_shortest(double value);

// The same digits without an exponent, ".0" added to whole numbers ("100000000000000000000.0",
// "0.0000001"): RON's form. NaN and the infinities read "NaN", "inf" and "-inf".
std::string format_float_plain(double value);

// The debug form: plain below 1e16 and from 1e-4, exponent form otherwise ("1e16", "1e-5");
// "NaN", "inf" and "-inf".
std::string format_float_debug(double value);

}  // namespace qel
