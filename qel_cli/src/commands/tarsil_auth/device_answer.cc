/*
 * Turns the identity provider's JSON answer to a device-code request into a DeviceAnswer, checking
 * members in a fixed order and stopping at the first one that is missing or malformed.
 */
#include "qel_cli/src/commands/tarsil_auth/device_answer.h"

#include <limits>
#include <nlohmann/json.hpp>

#include "qel_cli/src/commands/sign_in/json_reply.h"
#include "qel_cli/src/utils/lossy_utf8.h"
#include "qel_cli/src/utils/parse_integer.h"
#include "codecs/src/percent.h"

namespace qel::cli {

CliResult<DeviceAnswer> read_device_answer(std::string_view body) {
  nlohmann::json json;
  if (auto read = parse_json_reply(body, json); !read) return tl::unexpected(read.error());
  DeviceAnswer answer;

  const auto url = text_member(json, "verification_url");
  if (!url) return cli_fail("response did not contain verification URL");
  // The URL is percent-decoded first and only then must be valid UTF-8, so an encoded sequence
  // that decodes to broken UTF-8 fails here.
  answer.verification_url = percent_decode(*url);
  if (auto fault = find_utf8_fault(answer.verification_url)) {
    return cli_fail(utf8_fault_message(*fault));
  }
  const auto user_code = text_member(json, "user_code");
  if (!user_code) return cli_fail("response did not contain user code");
  answer.user_code = *user_code;
  const auto device_code = text_member(json, "device_code");
  if (!device_code) return cli_fail("response did not contain device code");
  answer.device_code = *device_code;
  // The provider writes the interval as a text holding the number.
  const auto interval = text_member(json, "interval");
  if (!interval) return cli_fail("response did not contain interval");
  // With the uint64 maximum as bound, parsing alone limits the value; unlike interval, expires_in
  // below is read as a JSON number, not as text.
  const auto seconds = parse_unsigned(*interval, std::numeric_limits<std::uint64_t>::max());
  if (!seconds) return cli_fail("interval could not be parsed");
  answer.interval_seconds = *seconds;
  const auto expires_in = whole_number_member(json, "expires_in");
  if (!expires_in) return cli_fail("response did not contain expires_in");
  answer.expires_in_seconds = *expires_in;
  return answer;
}

}  // namespace qel::cli
