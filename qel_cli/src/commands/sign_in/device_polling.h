#pragma once

// The polling of a device authorization: the token endpoint is asked again and again while the
// operator logs in with a browser, until it answers with success or the device code expires.

#include <chrono>
#include <cstdint>
#include <functional>

#include "qel_cli/src/cli_error.h"
#include "qel_cli/src/commands/sign_in/sign_in_http.h"

namespace qel::cli {

// What the device-code answer set for the polling.
struct DevicePolling {
  std::chrono::steady_clock::time_point start;  // taken just before the device code was asked
  std::uint64_t interval_seconds = 0;           // wait between two unsuccessful answers
  std::uint64_t expires_in_seconds = 0;         // the device code's life from `start`
};

// Calls `poll` at once, then again `interval_seconds` after every unsuccessful answer while the
// device code lives. Gives the first successful answer, or the first unsuccessful one that came
// after the device code expired; a failure of `poll` ends the polling with its error.
CliResult<SignInReply> poll_until_done(const DevicePolling& polling,
                                       const std::function<CliResult<SignInReply>()>& poll);

}  // namespace qel::cli
