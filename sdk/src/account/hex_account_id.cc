/*
 * Connects AccountId to the structured-file readers and printers. Reading decodes exactly 16 bytes
 * of hex, then runs the byte-form check and turns its error into text. Writing gives the hex form,
 * or the chain form for debug output.
 */
#include "codecs/src/hex.h"
#include "sdk/src/account/account_id.h"
#include "sdk/src/format/value_writer.h"

namespace qel {

TextResult<AccountId> HexAccountId::read(std::string_view text) {
  auto bytes = decode_hex_exact(text, AccountId::k_size);
  if (!bytes) return tl::unexpected(std::move(bytes.error()));
  auto id = AccountId::try_from_be_slice(*bytes);
  if (!id) return text_error(std::string(to_string(id.error())));
  return *id;
}

std::string account_id_text(const AccountId& id) { return id.to_string(); }

Status write_account_id_debug(const AccountId& id, ValueWriter& w) {
  return w.raw(id.debug_string());
}

}  // namespace qel
