/*
 * Checks that one path segment is percent-encoded with upper-case hex, keeping letters, digits and
 * -_.~, that each result decodes back, and that the empty name, . and .. give no segment while ...
 * does.
 */
#include "codecs/src/percent.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

namespace qel {
namespace {

TEST(PercentTest, EncodesOneSegmentAndRefusesTheNamesThatAreNone) {
  struct Case {
    std::string_view in;
    std::optional<std::string_view> want;
  };
  const Case k_cases[] = {
      {"qel-key_1.v2~", "qel-key_1.v2~"},
      {"../sys/seal", "..%2Fsys%2Fseal"},
      {"a b?c#d%", "a%20b%3Fc%23d%25"},
      {"...", "..."},
      {"\xC3\xA9\n", "%C3%A9%0A"},
      {"", std::nullopt},
      {".", std::nullopt},
      {"..", std::nullopt},
  };
  for (const auto& c : k_cases) {
    SCOPED_TRACE(c.in);
    const auto encoded = encode_path_segment(c.in);
    EXPECT_EQ(encoded, c.want);
    if (encoded) {
      EXPECT_EQ(percent_decode(*encoded), c.in);
    }
  }
}

}  // namespace
}  // namespace qel
