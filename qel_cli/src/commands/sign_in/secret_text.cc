/*
 * Text conversion passes the secret through unchanged and accepts any input; only the debug writer
 * masks it.
 */
#include "qel_cli/src/commands/sign_in/secret_text.h"

#include "sdk/src/format/value_writer.h"

namespace qel::cli {

std::string secret_to_text(const SecretText& secret) { return secret.value; }

TextResult<SecretText> secret_from_text(std::string_view text) {
  return SecretText{std::string(text)};
}

Status write_secret_debug(const SecretText&, ValueWriter& writer) { return writer.text("***"); }

}  // namespace qel::cli
