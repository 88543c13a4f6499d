#pragma once

#include <cstdint>

#include "sdk/api.pb.h"
#include "sdk/src/format/describe.h"

namespace qel {

// The item of the metrics stream prints as the wire record itself, its fields in wire order.
constexpr auto describe(Tag<sdk::TransactionMetrics>) {
  using M = sdk::TransactionMetrics;
  return record(
      "TransactionMetrics",
      field<M, std::uint64_t>(
          "transfer_volume", [](const M& m) { return m.transfer_volume(); },
          [](M& m, std::uint64_t v) { m.set_transfer_volume(v); }),
      field<M, std::uint64_t>(
          "transfer_count", [](const M& m) { return m.transfer_count(); },
          [](M& m, std::uint64_t v) { m.set_transfer_count(v); }),
      field<M, std::uint64_t>(
          "transfer_errors", [](const M& m) { return m.transfer_errors(); },
          [](M& m, std::uint64_t v) { m.set_transfer_errors(v); }),
      field<M, std::uint64_t>(
          "accounts_created", [](const M& m) { return m.accounts_created(); },
          [](M& m, std::uint64_t v) { m.set_accounts_created(v); }));
}

}  // namespace qel
