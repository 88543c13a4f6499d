/*
 * Pins format_from_str to accept the four names in any letter case and nothing else, and pins the
 * lowercase display text against the capitalised debug text.
 */
#include "sdk/src/format/format.h"

#include <gtest/gtest.h>

namespace qel {
namespace {

TEST(FormatTest, CommandLineTextIgnoresLetterCaseOnly) {
  EXPECT_EQ(format_from_str("JSON").value(), Format::Json);
  EXPECT_EQ(format_from_str("Json").value(), Format::Json);
  EXPECT_EQ(format_from_str("yAmL").value(), Format::Yaml);
  EXPECT_EQ(format_from_str("raw").value(), Format::Raw);
  EXPECT_EQ(format_from_str("CSV").value(), Format::Csv);
  // Surrounding spaces, empty text, the Raw golden extension and a non-ASCII spelling all fail
  // with the same message.
  for (std::string_view bad : {" json", "", "ron", "json ", "j\xc3\xa9son"}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(format_from_str(bad).error().message, "no match");
  }
}

TEST(FormatTest, DisplayAndDiagnosticTexts) {
  EXPECT_EQ(format_display(Format::Raw), "raw");
  EXPECT_EQ(format_debug(Format::Raw), "Raw");
  EXPECT_EQ(format_display(Format::Csv), "csv");
  EXPECT_EQ(format_debug(Format::Json), "Json");
}

}  // namespace
}  // namespace qel
