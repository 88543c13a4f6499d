#include "sdk/src/text/yaml11_types.h"

#include <array>

namespace qel {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_digit_or_underscore(char c) { return is_digit(c) || c == '_'; }
bool is_space_or_tab(char c) { return c == ' ' || c == '\t'; }

// A cursor over a text: each step takes what one piece of a pattern takes there, or nothing.
// Every piece below is followed by a character it cannot take, so taking greedily is what a
// backtracking match of the whole pattern comes to.
class Cursor {
 public:
  explicit Cursor(std::string_view text) : text_(text) {}
  bool is_at_end() const { return at_ == text_.size(); }
  // `word`, when the text goes on with it.
  bool take(std::string_view word) {
    if (text_.substr(at_).substr(0, word.size()) != word) return false;
    at_ += word.size();
    return true;
  }
  // One character of `set`.
  bool take_one_of(std::string_view set) {
    if (is_at_end() || set.find(text_[at_]) == std::string_view::npos) return false;
    ++at_;
    return true;
  }
  // The longest run of characters that `is_in` takes, maybe empty.
  std::string_view take_while(bool (*is_in)(char)) {
    const std::size_t start = at_;
    while (!is_at_end() && is_in(text_[at_])) ++at_;
    return text_.substr(start, at_ - start);
  }
  // A run of `is_digit` as long as `min` to `max`.
  bool take_digits(std::size_t min, std::size_t max) {
    const std::size_t n = take_while(is_digit).size();
    return n >= min && n <= max;
  }

 private:
  std::string_view text_;
  std::size_t at_ = 0;
};

// (?::[0-5]?[0-9])+
bool take_sexagesimal(Cursor& c) {
  bool any = false;
  while (c.take(":")) {
    const std::string_view place = c.take_while(is_digit);
    if (place.size() != 1 && (place.size() != 2 || place[0] > '5')) return false;
    any = true;
  }
  return any;
}

// (?:[eE][-+][0-9]+)?
bool take_exponent(Cursor& c) {
  return !c.take_one_of("eE") || (c.take_one_of("-+") && c.take_digits(1, std::string_view::npos));
}

bool matches_bool(std::string_view text) {
  static constexpr std::array<std::string_view, 22> k_words = {
      "y", "Y", "yes", "Yes", "YES", "n", "N", "no", "No", "NO", "true", "True", "TRUE",
      "false", "False", "FALSE", "on", "On", "ON", "off", "Off", "OFF"};
  for (const std::string_view word : k_words) {
    if (text == word) return true;
  }
  return false;
}

// [0-9.]*, the published base-10 fraction, widened by "_" as readers that follow the other
// numbers take it.
bool is_fraction_char(char c) { return is_digit_or_underscore(c) || c == '.'; }

bool matches_float(std::string_view text) {
  if (text == ".nan" || text == ".NaN" || text == ".NAN") return true;
  Cursor c(text);
  c.take_one_of("-+");
  if (c.take(".inf") || c.take(".Inf") || c.take(".INF")) return c.is_at_end();
  if (c.take_one_of("0123456789")) {
    c.take_while(is_digit_or_underscore);
    if (!c.take(".")) {
      if (!take_sexagesimal(c) || !c.take(".")) return false;
      c.take_while(is_digit_or_underscore);
      return c.is_at_end();
    }
  } else if (!c.take(".")) {
    return false;
  }
  c.take_while(is_fraction_char);
  return take_exponent(c) && c.is_at_end();
}

bool matches_int(std::string_view text) {
  Cursor c(text);
  c.take_one_of("-+");
  const auto rest_is = [&](bool (*is_in)(char)) {
    return !c.take_while(is_in).empty() && c.is_at_end();
  };
  if (c.take("0b")) return rest_is([](char d) { return d == '0' || d == '1' || d == '_'; });
  if (c.take("0x")) {
    return rest_is([](char d) {
      return is_digit_or_underscore(d) || (d >= 'a' && d <= 'f') || (d >= 'A' && d <= 'F');
    });
  }
  if (c.take("0")) {
    return c.is_at_end() || rest_is([](char d) { return (d >= '0' && d <= '7') || d == '_'; });
  }
  if (!c.take_one_of("123456789")) return false;
  c.take_while(is_digit_or_underscore);
  return c.is_at_end() || (take_sexagesimal(c) && c.is_at_end());
}

bool matches_merge(std::string_view text) { return text == "<<"; }

bool matches_null(std::string_view text) {
  return text.empty() || text == "~" || text == "null" || text == "Null" || text == "NULL";
}

bool matches_timestamp(std::string_view text) {
  Cursor c(text);
  if (!c.take_digits(4, 4) || !c.take("-")) return false;
  const std::size_t month = c.take_while(is_digit).size();
  if (month < 1 || month > 2 || !c.take("-")) return false;
  const std::size_t day = c.take_while(is_digit).size();
  if (day < 1 || day > 2) return false;
  if (c.is_at_end()) return month == 2 && day == 2;  // a date alone
  if (!c.take_one_of("Tt") && c.take_while(is_space_or_tab).empty()) return false;
  if (!c.take_digits(1, 2) || !c.take(":") || !c.take_digits(2, 2) || !c.take(":") ||
      !c.take_digits(2, 2)) {
    return false;
  }
  if (c.take(".")) c.take_while(is_digit);
  if (c.is_at_end()) return true;
  c.take_while(is_space_or_tab);
  if (c.take("Z")) return c.is_at_end();
  if (!c.take_one_of("-+") || !c.take_digits(1, 2)) return false;
  return c.is_at_end() || (c.take(":") && c.take_digits(2, 2) && c.is_at_end());
}

bool matches_value(std::string_view text) { return text == "="; }

// The type repository's regular expressions, as 1.1 readers resolve with them, each with the
// first characters that a reader tries it for. Its bool keeps the repository's y and n, which
// some readers leave out. A text of several lines is never plain here, so a reader's "$" that
// also matches before a last line break changes nothing.
constexpr std::array<Yaml11Type, 7> k_types = {{
    {"bool", "yYnNtTfFoO",
     "y|Y|yes|Yes|YES|n|N|no|No|NO|true|True|TRUE|false|False|FALSE|on|On|ON|off|Off|OFF",
     matches_bool},
    {"float", "-+0123456789.",
     // The published base 10 word for word (its fraction takes points, not "_"), then the same
     // with a fraction of both, as readers that follow the other numbers take "_" there too.
     R"([-+]?([0-9][0-9_]*)?\.[0-9.]*([eE][-+][0-9]+)?)"
     R"(|[-+]?([0-9][0-9_]*)?\.[0-9._]*([eE][-+][0-9]+)?)"
     R"(|[-+]?[0-9][0-9_]*(:[0-5]?[0-9])+\.[0-9_]*)"
     R"(|[-+]?\.(inf|Inf|INF))"
     R"(|\.(nan|NaN|NAN))",
     matches_float},
    {"int", "-+0123456789",
     R"([-+]?0b[0-1_]+)"
     R"(|[-+]?0[0-7_]+)"
     R"(|[-+]?(?:0|[1-9][0-9_]*))"
     R"(|[-+]?0x[0-9a-fA-F_]+)"
     R"(|[-+]?[1-9][0-9_]*(?::[0-5]?[0-9])+)",
     matches_int},
    {"merge", "<", "<<", matches_merge},
    {"null", std::string_view("~nN\0", 4), "~|null|Null|NULL|", matches_null},
    {"timestamp", "0123456789",
     R"([0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9])"
     R"(|[0-9][0-9][0-9][0-9]-[0-9][0-9]?-[0-9][0-9]?)"
     R"((?:[Tt]|[ \t]+)[0-9][0-9]?:[0-9][0-9]:[0-9][0-9](?:\.[0-9]*)?)"
     R"((?:[ \t]*(?:Z|[-+][0-9][0-9]?(?::[0-9][0-9])?))?)",
     matches_timestamp},
    {"value", "=", "=", matches_value},
}};

}  // namespace

std::span<const Yaml11Type> yaml11_types() { return k_types; }

bool is_yaml11_non_text(std::string_view text) {
  const char first = text.empty() ? '\0' : text[0];
  for (const Yaml11Type& type : k_types) {
    if (type.first.find(first) != std::string_view::npos && type.matches(text)) return true;
  }
  return false;
}

}  // namespace qel
