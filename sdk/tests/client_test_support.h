#pragma once

// What the ledger-client tests share: a fake client whose nonce and clock are fixed, and the
// expected payload around a transaction kind.

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "sdk/src/account/account_id.h"
#include "sdk/tests/test_signers.h"
#include "sdk/tests/wire_builders.h"
#include "sdk/tests/wire_writer.h"
#include "tests/support/fake_ledger_client.h"

namespace qel::test_support {

inline constexpr std::uint64_t k_nonce = 0x0123456789abcdefULL;
// 1 700 000 000 s and 123 456 789 ns after the epoch: 1 700 000 000 123 456 µs.
inline const std::chrono::system_clock::time_point k_clock = std::chrono::system_clock::time_point(
    std::chrono::duration_cast<std::chrono::system_clock::duration>(
        std::chrono::seconds(1'700'000'000) + std::chrono::nanoseconds(123'456'789)));
inline constexpr std::uint64_t k_micros = 1'700'000'000'123'456ULL;

// A fake client holding `signer`, with the fixed nonce and clock.
inline std::shared_ptr<FakeLedgerClient> fixed_client(
    std::optional<signing::DynSignerWrapper> signer) {
  auto client = std::make_shared<FakeLedgerClient>(std::move(signer));
  client->set_transaction_sources({[] { return k_nonce; }, [] { return k_clock; }});
  return client;
}

// The encoded TransactionRequestPayload around the encoded TransactionData `data`.
inline std::string expected_payload(std::string_view context_id, std::string_view data) {
  return pb::u64(1, k_nonce) + pb::u64(2, k_micros) + pb::str(5, context_id) + pb::msg(6, data);
}

}  // namespace qel::test_support
