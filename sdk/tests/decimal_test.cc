// Decimal digits of the integers the writers print.

#include "sdk/src/text/decimal.h"

#include <cstdint>
#include <limits>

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

}  // namespace
}  // namespace qel
