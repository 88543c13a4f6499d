// Decimal digits of the integers the writers print, and unsigned decimals read from operators.

#include "sdk/src/text/decimal.h"
#include "sdk/src/text/unsigned_decimal.h"

#include <cstdint>
#include <limits>
#include <string_view>

#include <gtest/gtest.h>

namespace qel {
namespace {

TEST(DecimalTextTest, ExtremesOfBothKinds) {
  EXPECT_EQ(DecimalText(std::uint64_t{0}).view(), "0");
  EXPECT_EQ(DecimalText(std::numeric_limits<std::uint64_t>::max()).view(),
            "18446744073709551615");
  EXPECT_EQ(DecimalText(std::int64_t{-7}).view(), "-7");
  EXPECT_EQ(DecimalText(std::numeric_limits<std::int64_t>::min()).view(),
            "-9223372036854775808");
}

struct ParseCase {
  std::string_view text;
  std::uint64_t value;
  std::string_view error;  // empty: parses to `value`
};

TEST(UnsignedDecimalTest, ReadsDigitsWithOptionalPlusAndNamesTheFirstFault) {
  constexpr ParseCase k_cases[] = {
      {"0", 0, ""},
      {"+5", 5, ""},
      {"007", 7, ""},
      {"18446744073709551615", std::numeric_limits<std::uint64_t>::max(), ""},
      {"", 0, "cannot parse integer from empty string"},
      {"+", 0, "invalid digit found in string"},
      {"-5", 0, "invalid digit found in string"},
      {"1.5", 0, "invalid digit found in string"},
      {" 5", 0, "invalid digit found in string"},
      {"18446744073709551616", 0, "number too large to fit in target type"},
      // The overflow is met before the bad digit at the end.
      {"99999999999999999999x", 0, "number too large to fit in target type"},
      {"9x9999999999999999999", 0, "invalid digit found in string"},
  };
  for (const auto& c : k_cases) {
    SCOPED_TRACE(c.text);
    const auto parsed = parse_unsigned_decimal(c.text);
    if (c.error.empty()) {
      ASSERT_TRUE(parsed.has_value()) << parsed.error().message;
      EXPECT_EQ(*parsed, c.value);
    } else {
      ASSERT_FALSE(parsed.has_value());
      EXPECT_EQ(parsed.error().message, c.error);
    }
  }
}

}  // namespace
}  // namespace qel
