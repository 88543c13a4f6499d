/*
 * Checks make_page, which turns an optional limit and an optional last id into an optional Page,
 * and checks the default transfer range constants, comparing encoded bytes as hex.
 */
#include <cstdint>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "protos/src/codec.h"
#include "protos/src/paging.h"
#include "tests/support/hex_bytes.h"

namespace qel::protos {
namespace {

using qel::test_support::to_hex;

TEST(MakePage, PageOnlyWhenLimitOrLastIdGiven) {
  struct Case {
    const char* name;
    std::optional<std::uint32_t> limit;
    std::optional<std::string> last_id;
    std::optional<std::string> want_hex;  // encoding of the page, or no page at all
  };
  // A page exists when either input is given, and a last id without a limit gets limit 20 (0814).
  // Limit 0 and an empty last id are default values and write no bytes.
  const Case k_cases[] = {
      {"neither", std::nullopt, std::nullopt, std::nullopt},
      {"only a last id takes limit 20", std::nullopt, std::string("\xAA\xBB"), "0814 1202aabb"},
      {"only a limit has an empty last id", 5u, std::nullopt, "0805"},
      {"both", 7u, std::string("\x01"), "0807 120101"},
      {"limit 0 is still a page", 0u, std::nullopt, ""},
      {"empty last id is still a page", std::nullopt, std::string(), "0814"},
  };
  for (const auto& c : k_cases) {
    SCOPED_TRACE(c.name);
    const auto page = make_page(c.limit, c.last_id);
    ASSERT_EQ(page.has_value(), c.want_hex.has_value());
    if (page) {
      // Both sides go through hex so that a mismatch prints readable bytes.
      EXPECT_EQ(to_hex(encode(*page)), to_hex(qel::test_support::from_hex(*c.want_hex)));
    }
  }
}

TEST(MakePage, PresentEmptyPageDiffersFromNoPageInAList) {
  sdk::ListAccountSetsRequest request;
  request.set_name("");
  EXPECT_EQ(to_hex(encode(request)), "1200");
  *request.mutable_page() = *make_page(0u, std::nullopt);
  EXPECT_EQ(to_hex(encode(request)), "12002200");
}

TEST(TransactionRange, DefaultsWriteTheUpperBoundInFull) {
  sdk::transaction::ListTransferRequest request;
  request.set_min_tx_id(k_default_min_tx_id);
  request.set_max_tx_id(k_default_max_tx_id);
  request.set_limit(k_default_tx_limit);
  request.set_state(sdk::transaction::FinalizedTransfer::TRANSFER_STATE_UNSPECIFIED);
  // min_tx_id writes nothing, so its default is the zero value. The limit writes 20, and the
  // maximum is a ten-byte varint of all ones, the uint64 maximum. The unspecified state is 4, not
  // 0, so it is written.
  EXPECT_EQ(to_hex(encode(request)), "2014" "38ffffffffffffffffff01" "4004");
}

}  // namespace
}  // namespace qel::protos
