// The YAML 1.1 table's matchers against its own regular expressions, and what 1.1 readers are
// known to read as another type.

#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "sdk/src/text/yaml11_types.h"

namespace qel {
namespace {

// Texts of every type and near them: each is tried as it is and after every one-character edit.
const std::vector<std::string> k_seeds = {
    "yes", "Off", "TRUE", "null", "~", "<<", "=", "0", "-0", "+12", "1_000", "0b1010_0111",
    "-0x_0A_74_AE", "02472256", "0_", "190:20:30", "12:30:45", "1:20", "-1:5:59", "60:60",
    "3.14", "-1.5e+3", "1.e-10", ".5", ".5E+2", "685_230.15", "190:20:30.15", "1:20.", ".inf",
    "-.Inf", "+.INF", ".NaN", "2001-12-14", "2001-12-14t21:59:43.10-05:00",
    "2001-12-14 21:59:43.10 -5", "2001-12-15T02:59:43.1Z", "2001-12-14 21:59:43.10 \tZ",
    "2002-1-5T1:00:00", "2001-12-14\t\t21:59:43+05:30",
};

// Every text of up to four characters over a few characters that the patterns turn on.
std::vector<std::string> short_texts() {
  constexpr std::string_view k_alphabet = "0159_:.-+eEx ";
  std::vector<std::string> texts{""};
  for (std::size_t from = 0; from < texts.size(); ++from) {
    if (texts[from].size() == 4) continue;
    for (const char c : k_alphabet) texts.push_back(texts[from] + c);
  }
  return texts;
}

std::vector<std::string> edited_seeds() {
  constexpr std::string_view k_alphabet = "0123456789_:.-+eExXbTtZ \t<=~nNyo";
  std::vector<std::string> texts;
  for (const std::string& seed : k_seeds) {
    texts.push_back(seed);
    for (std::size_t at = 0; at <= seed.size(); ++at) {
      if (at < seed.size()) texts.push_back(seed.substr(0, at) + seed.substr(at + 1));
      for (const char c : k_alphabet) {
        texts.push_back(seed.substr(0, at) + c + seed.substr(at));
        if (at < seed.size()) texts.push_back(seed.substr(0, at) + c + seed.substr(at + 1));
      }
    }
  }
  return texts;
}

TEST(Yaml11TypesTest, EachMatcherIsItsRegularExpression) {
  std::vector<std::string> texts = short_texts();
  const std::vector<std::string> edited = edited_seeds();
  texts.insert(texts.end(), edited.begin(), edited.end());
  for (const Yaml11Type& type : yaml11_types()) {
    SCOPED_TRACE(type.tag);
    const std::regex pattern{std::string(type.pattern)};
    std::size_t matched = 0;
    for (const std::string& text : texts) {
      const bool is_match = std::regex_match(text, pattern);
      ASSERT_EQ(type.matches(text), is_match) << '"' << text << '"';
      if (!is_match) continue;
      ++matched;
      // The first characters a reader tries the type for hold every text it matches.
      const char first = text.empty() ? '\0' : text[0];
      EXPECT_NE(type.first.find(first), std::string_view::npos) << '"' << text << '"';
    }
    EXPECT_NE(matched, 0U);
  }
}

// What 1.1 readers read as another type, and texts beside them that they read as text.
TEST(Yaml11TypesTest, TellsTextFromOtherTypes) {
  struct Case {
    std::string_view text, tag;  // no tag: text
  };
  constexpr Case k_cases[] = {
      {"12:30:45", "int"}, {"1:20", "int"}, {"1_000", "int"}, {"0x_1F", "int"}, {"0b1", "int"},
      {"017", "int"}, {"190:20:30.15", "float"}, {"685_230.15", "float"}, {"1.", "float"},
      {".5", "float"}, {"-.inf", "float"}, {"2001-12-14", "timestamp"},
      {"2001-12-14 21:59:43.10 -5", "timestamp"}, {"2001-12-14t21:59:43Z", "timestamp"},
      {"=", "value"}, {"<<", "merge"}, {"", "null"}, {"~", "null"}, {"Null", "null"},
      {"y", "bool"}, {"NO", "bool"}, {"Off", "bool"},
      {"hello", ""}, {"0a1b", ""}, {"1e5", ""}, {"1.5e5", ""}, {"12:60", ""}, {"0:30", ""},
      {"018", ""}, {"2001-12-14 21:59", ""}, {"2001-1-14", ""}, {"<", ""},
      {"<<<", ""}, {"==", ""}, {"oFf", ""}, {"nil", ""}, {"-", ""}, {"_1", ""},
      // The published base-10 float: no digit needed, points in the fraction.
      {"-.5", "float"}, {".", "float"}, {"1.2.3", "float"}, {"+.e+5", "float"}, {"1._5", "float"},
  };
  for (const Case& c : k_cases) {
    SCOPED_TRACE(c.text);
    std::string_view tag;
    for (const Yaml11Type& type : yaml11_types()) {
      if (std::regex_match(std::string(c.text), std::regex(std::string(type.pattern)))) {
        tag = type.tag;
      }
    }
    EXPECT_EQ(tag, c.tag);
    EXPECT_EQ(is_yaml11_non_text(c.text), !c.tag.empty());
  }
}

}  // namespace
}  // namespace qel
