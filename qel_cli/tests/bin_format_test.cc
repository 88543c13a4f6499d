// Byte output formats: the written forms, the refusals, and the batch-file names.

#include "qel_cli/src/utils/bin_format.h"

#include <gtest/gtest.h>

#include <string>

#include "sdk/src/format/debug_form.h"
#include "sdk/src/format/read_value.h"

namespace qel::cli {
namespace {

// A failure becomes "error: " plus its text, so successes and refusals compare in one column of
// the table.
std::string rendered(BinFormat format, std::string_view bytes) {
  auto text = render_bytes(format, bytes);
  return text ? *text : "error: " + text.error().to_string();
}

TEST(BinFormatTest, WrittenFormsTable) {
  // The explicit length keeps the leading zero byte, at which a plain C string would end.
  const std::string three("\x00\x10\xff", 3);
  std::string sixteen;
  // Bytes 0 through 15, the exact length Uuid needs.
  for (char b = 0; b < 16; ++b) sixteen.push_back(b);
  struct Case {
    BinFormat format;
    std::string bytes;
    std::string want;
  };
  // HexArray drops leading zeros ("0x0", "0x5"), three bytes give four Base64 characters without
  // padding, and empty input gives empty text or "[]". Uuid fails for any length but 16.
  const Case cases[] = {
      {BinFormat::HexStr, three, "0010ff"},
      {BinFormat::IntArray, three, "[0, 16, 255]"},
      {BinFormat::HexArray, three, "[0x0, 0x10, 0xff]"},
      {BinFormat::Base64, three, "ABD/"},
      {BinFormat::Uuid, sixteen, "00010203-0405-0607-0809-0a0b0c0d0e0f"},
      {BinFormat::Uuid, "12345", "error: invalid length: expected 16 bytes, found 5"},
      {BinFormat::Uuid, "", "error: invalid length: expected 16 bytes, found 0"},
      {BinFormat::HexStr, "", ""},
      {BinFormat::Base64, "", ""},
      {BinFormat::IntArray, "", "[]"},
      {BinFormat::HexArray, "", "[]"},
      {BinFormat::HexArray, std::string("\x05", 1), "[0x5]"},
  };
  for (const auto& c : cases) {
    // The trace names the format and the expected text, so a failing row can be told from the
    // others.
    SCOPED_TRACE(debug_line(c.format) + " " + c.want);
    EXPECT_EQ(rendered(c.format, c.bytes), c.want);
  }
}

TEST(BinFormatTest, UnsupportedFormatIsRefusedBeforeTheBytes) {
  // Five bytes would give Uuid's length error, but "Unsupported format" is expected instead, so
  // the format is judged before the bytes.
  auto refused = print_bytes(BinFormat::Uuid, "any length", {BinFormat::Uuid});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().to_string(), "Unsupported format");
}

TEST(BinFormatTest, BatchFileNames) {
  struct Case {
    std::string_view yaml, want;
  };
  // A format is read by its exact name, by a map from the name to null, or by a map keyed by the
  // variant's index, where 4 is Base64. Other spellings and types are refused with the reader's
  // message.
  const Case cases[] = {
      {"HexStr", "HexStr"},
      {"{Base64: ~}", "Base64"},
      {"{4: ~}", "Base64"},
      {"hex-str",
       "unknown variant `hex-str`, expected one of `HexStr`, `Uuid`, `IntArray`, `HexArray`, "
       "`Base64`"},
      {"{5: ~}", "invalid value: integer `5`, expected variant index 0 <= i < 5"},
      {"3", "invalid type: integer `3`, expected string or map"},
      {"{HexStr: 1}", "invalid type: integer `1`, expected unit"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.yaml);
    auto node = parse_yaml(c.yaml);
    ASSERT_TRUE(node);
    auto format = read_value<BinFormat>(*node);
    // A successful read is compared by its debug name and a failure by its message, in one column.
    EXPECT_EQ(format ? debug_line(*format) : format.error().message, c.want);
  }
}

}  // namespace
}  // namespace qel::cli
