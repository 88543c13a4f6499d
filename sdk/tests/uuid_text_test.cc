/*
 * Checks that uuid_from_text reads the simple, upper-case, braced and URN spellings of one UUID
 * alike, and that an optional UUID debug-prints as Some around the hyphenated lower-case form.
 */
#include "sdk/src/collections/uuid_text.h"

#include <optional>

#include <gtest/gtest.h>

#include "codecs/src/uuid.h"
#include "sdk/src/format/debug_form.h"

namespace qel {
namespace {

TEST(UuidTextTest, DocumentUuidFieldReadsEveryFormAndPrintsBareInDebug) {
  const Uuid want = *parse_uuid("67e55044-10b1-426f-9247-bb680e5fe0c8");
  for (const auto* text : {"67e5504410b1426f9247bb680e5fe0c8", "67E55044-10B1-426F-9247-BB680E5FE0C8",
                           "{67e55044-10b1-426f-9247-bb680e5fe0c8}",
                           "urn:uuid:67e55044-10b1-426f-9247-bb680e5fe0c8"}) {
    SCOPED_TRACE(text);
    EXPECT_EQ(uuid_from_text(text), want);
  }
  // A four-character text fails the simple-format length check, so the message names 32 as the
  // expected length and 4 as the length found.
  EXPECT_EQ(uuid_from_text("67e5").error().message,
            "UUID parsing failed: invalid length: expected length 32 for simple format, found 4");
  EXPECT_EQ(debug_line(std::optional<Uuid>(want)), "Some(67e55044-10b1-426f-9247-bb680e5fe0c8)");
}

}  // namespace
}  // namespace qel
