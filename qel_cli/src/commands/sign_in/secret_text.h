#pragma once

// A text that must not show up in debug forms or messages: a password, a client secret. It
// reads and writes as plain text; its debug form is "***".

#include <string>
#include <string_view>

#include "qel_cli/src/commands/cli_value.h"
#include "sdk/src/format/describe.h"

namespace qel::cli {

struct SecretText {
  std::string value;

  friend bool operator==(const SecretText&, const SecretText&) = default;
};

std::string secret_to_text(const SecretText& secret);
TextResult<SecretText> secret_from_text(std::string_view text);
// Writes "***" in place of the text.
Status write_secret_debug(const SecretText& secret, ValueWriter& writer);

constexpr auto describe(Tag<SecretText>) {
  return as_text<SecretText>("a string", &secret_to_text, &secret_from_text, &write_secret_debug);
}

template <>
struct CliValue<SecretText> {
  static constexpr bool is_secret = true;
  static CliParsed<SecretText> parse(std::string_view text) {
    return SecretText{std::string(text)};
  }
};

}  // namespace qel::cli
