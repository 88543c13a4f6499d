#pragma once

#include <string>
#include <string_view>
#include <tl/expected.hpp>

namespace qel::cli {

// One "key=value" argument (the `labels` options).
struct KeyValue {
  std::string key;
  std::string value;

  friend bool operator==(const KeyValue&, const KeyValue&) = default;
};

// Splits at the first "=": later ones stay in the value; nothing is trimmed and either side may
// be empty. A text without "=" fails with the reason "missing value".
tl::expected<KeyValue, std::string> parse_key_value(std::string_view text);

}  // namespace qel::cli
