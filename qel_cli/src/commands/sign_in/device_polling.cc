#include "qel_cli/src/commands/sign_in/device_polling.h"

#include <algorithm>
#include <thread>

namespace qel::cli {
namespace {

// A longer wait than this would overflow the clock's count; the device code's life ends the
// polling long before in any case.
constexpr std::uint64_t k_longest_wait_seconds = 1U << 30;

bool has_expired(const DevicePolling& polling) {
  const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - polling.start;
  return elapsed.count() > static_cast<double>(polling.expires_in_seconds);
}

}  // namespace

CliResult<SignInReply> poll_until_done(const DevicePolling& polling,
                                       const std::function<CliResult<SignInReply>()>& poll) {
  const auto wait =
      std::chrono::seconds(std::min(polling.interval_seconds, k_longest_wait_seconds));
  // Bounded: every round but the last waits, and the rounds end once the device code expires.
  while (true) {
    auto reply = poll();
    if (!reply) return reply;
    if (reply->is_success() || has_expired(polling)) return reply;
    std::this_thread::sleep_for(wait);
  }
}

}  // namespace qel::cli
