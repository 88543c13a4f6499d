#pragma once

#include <span>
#include <string_view>

namespace qel {

// One implicit type of YAML 1.1's type repository, as 1.1 readers resolve a plain scalar: a text
// that starts with one of `first` (a NUL there stands for the empty text) and matches `pattern`
// whole reads as `tag`, not as text. `matches` is the pattern written out by hand, for speed;
// the tests hold the two to each other.
struct Yaml11Type {
  std::string_view tag;
  std::string_view first;
  std::string_view pattern;  // ECMAScript syntax, matched whole
  bool (*matches)(std::string_view text);
};

// The implicit types of YAML 1.1 that read a plain scalar as anything but text: bool, float,
// int, merge, null, timestamp and value.
std::span<const Yaml11Type> yaml11_types();

// Whether a YAML 1.1 reader reads the plain scalar `text` as anything but text.
bool is_yaml11_non_text(std::string_view text);

}  // namespace qel
