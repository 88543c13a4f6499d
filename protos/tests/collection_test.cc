/*
 * Checks that display_name and operator<< give the same text for each entry of k_collections, in
 * the array's own order.
 */
#include "protos/src/collection.h"

#include <sstream>
#include <string_view>

#include <gtest/gtest.h>

namespace qel::protos {
namespace {

TEST(Collection, TextsInOrder) {
  constexpr std::string_view k_texts[] = {
      "account-metadata", "account-sets", "role-bindings",     "roles",
      "banks",            "locks",        "settlement-cycles",
  };
  // The size check makes the position-by-position loop cover every collection exactly once.
  ASSERT_EQ(std::size(k_texts), k_collections.size());
  for (std::size_t i = 0; i < k_collections.size(); ++i) {
    SCOPED_TRACE(k_texts[i]);
    EXPECT_EQ(display_name(k_collections[i]), k_texts[i]);
    std::ostringstream out;
    out << k_collections[i];
    EXPECT_EQ(out.str(), k_texts[i]);
  }
}

}  // namespace
}  // namespace qel::protos
