// The identity servers' answers to sign-in: a token answer read member by member, a device-code
// answer, and any answer shown in an error message or the debug log. A JSON body that reads must
// print back to compact JSON that reads as the same value, and to a pretty form without control
// characters beyond its own line breaks; a refusal says why.

#include <nlohmann/json.hpp>
#include <string>

#include "codecs/src/utf8.h"
#include "fuzz/fuzz_check.h"
#include "qel_cli/src/commands/sign_in/json_reply.h"
#include "qel_cli/src/commands/tarsil_auth/device_answer.h"
#include "qel_cli/src/commands/tarsil_auth/tarsil_auth.h"

namespace {

// Whether `text` holds a C0 character other than the line feed, DEL, or a C1 character.
bool has_control_character(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if ((byte < 0x20 && byte != '\n') || byte == 0x7f) return true;
    if (byte == 0xc2 && i + 1 < text.size()) {
      const auto next = static_cast<unsigned char>(text[i + 1]);
      if (next >= 0x80 && next <= 0x9f) return true;
    }
  }
  return false;
}

using qel::fuzz::check;

void read_reply(std::string_view body) {
  nlohmann::json reply;
  auto read = qel::cli::parse_json_reply(body, reply);
  if (!read) {
    check(!read.error().to_string().empty(), "a refused body says why");
    return;
  }
  for (const char* name : {"access_token", "id_token", "interval"}) {
    (void)qel::cli::text_member(reply, name);
  }
  (void)qel::cli::whole_number_member(reply, "expires_in");
  nlohmann::json again;
  check(qel::cli::parse_json_reply(qel::cli::to_compact_json(reply), again).has_value(),
        "printed JSON reads back");
  check(again == reply, "printed JSON reads back unchanged");
  check(!has_control_character(qel::cli::to_pretty_json(reply)),
        "the pretty form holds no control character but its line breaks");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view body = qel::fuzz::as_text(data, size);
  read_reply(body);
  if (auto answer = qel::cli::read_device_answer(body)) {
    check(qel::is_valid_utf8(answer->verification_url), "the verification URL is UTF-8");
  }
  const std::string shown = qel::cli::response_error_message("access token request", 400, body);
  check(qel::is_valid_utf8(shown), "an answer is shown as UTF-8");
  check(!has_control_character(shown), "an answer is shown without control characters");
  return 0;
}
