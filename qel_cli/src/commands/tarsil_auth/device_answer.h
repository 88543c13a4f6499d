#pragma once

// The identity provider's answer to a device-code request, read member by member.

#include <cstdint>
#include <string>
#include <string_view>

#include "qel_cli/src/cli_error.h"

namespace qel::cli {

struct DeviceAnswer {
  std::string verification_url;  // percent-decoded
  std::string user_code;
  std::string device_code;
  std::uint64_t interval_seconds = 0;
  std::uint64_t expires_in_seconds = 0;
};

// Reads the JSON answer; the first member that is missing or of another form ends the reading
// with its message ("response did not contain user code", "interval could not be parsed", ...).
CliResult<DeviceAnswer> read_device_answer(std::string_view body);

}  // namespace qel::cli
