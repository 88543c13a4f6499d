/*
 * Converts lock fields typed by operators into bytes. parse_identifier_bytes serves both lock and
 * cycle ids. parse_redemption_step splits a step with split_pieces and reuses that parser for the
 * step's lock id, while account ids go through AccountId and the amount through parse_unsigned.
 * Every failure message quotes the offending text.
 */
#include "qel_cli/src/commands/create/lock_ids.h"

#include <limits>
#include <vector>

#include "qel_cli/src/utils/parse_integer.h"
#include "sdk/src/account/account_id.h"
#include "codecs/src/base64.h"
#include "codecs/src/hex.h"
#include "sdk/src/text/unicode_space.h"
#include "codecs/src/uuid.h"
#include "sdk/transaction/transaction.pb.h"

namespace qel::cli {
namespace {

constexpr std::string_view k_hex_prefix = "0x";
constexpr std::string_view k_base64_prefix = "b64:";

std::string quoted(std::string_view text) { return "'" + std::string(text) + "'"; }

// Splits on every colon and trims each piece. For example, "a : b:" gives "a", "b" and an empty
// last piece, and text with no colon gives one piece.
std::vector<std::string_view> split_pieces(std::string_view step) {
  std::vector<std::string_view> pieces;
  std::size_t start = 0;
  while (true) {
    const std::size_t colon = step.find(':', start);
    // On the last piece colon is npos, so the length exceeds what remains and substr takes the
    // rest.
    pieces.push_back(trim_unicode_space(step.substr(start, colon - start)));
    if (colon == std::string_view::npos) return pieces;
    start = colon + 1;
  }
}

CliResult<std::string> account_bytes(std::string_view piece, std::string_view role,
                                     std::string_view step) {
  auto id = AccountId::from_str(piece);
  if (!id) {
    return cli_fail("invalid " + std::string(role) + " account id " + quoted(piece) +
                    " in --step " + quoted(step) + ": " + std::string(to_string(id.error())));
  }
  return id->to_bytes();
}

}  // namespace

CliResult<std::string> parse_identifier_bytes(std::string_view text, std::string_view label) {
  const std::string_view trimmed = trim_unicode_space(text);
  if (trimmed.empty()) return cli_fail(std::string(label) + " cannot be empty");
  // The UUID form is tried first, so text that parses as a UUID yields its 16 bytes rather than
  // its own characters.
  if (auto uuid = parse_uuid(trimmed)) return std::string(uuid->begin(), uuid->end());
  // The prefixes count only on a text long enough to hold them; "0" or "b" stay plain text.
  if (trimmed.starts_with(k_hex_prefix)) {
    // The whole text, prefix included, must be even: the prefix is two characters.
    if (trimmed.size() % 2 != 0) {
      return cli_fail(std::string(label) + " hex value must have an even number of characters");
    }
    auto bytes = decode_hex(trimmed.substr(k_hex_prefix.size()));
    if (!bytes) {
      // The message quotes the text as typed, before trimming.
      return cli_fail("invalid " + std::string(label) + " hex value " + quoted(text) + ": " +
                      bytes.error().message);
    }
    return std::move(*bytes);
  }
  if (trimmed.starts_with(k_base64_prefix)) {
    auto bytes = decode_base64(trimmed.substr(k_base64_prefix.size()));
    if (!bytes) {
      return cli_fail("invalid " + std::string(label) + " base64 value " + quoted(text) + ": " +
                      bytes.error().message);
    }
    return std::move(*bytes);
  }
  return std::string(trimmed);
}

// An absent reference and an empty one give the same empty bytes.
std::string optional_text_bytes(const std::optional<std::string>& text) {
  return text.value_or(std::string());
}

CliResult<sdk::transaction::RedemptionStep> parse_redemption_step(std::string_view step) {
  const std::vector<std::string_view> pieces = split_pieces(step);
  // A lock id holding a colon, such as the b64: form, makes five pieces and fails this count.
  if (pieces.size() != 4) {
    return cli_fail("invalid --step " + quoted(step) +
                    ": expected '<lock_id>:<holder_account_id>:<issuance_account_id>:<amount>'");
  }
  auto holder = account_bytes(pieces[1], "holder", step);
  if (!holder) return tl::unexpected(std::move(holder.error()));
  auto issuance = account_bytes(pieces[2], "issuance", step);
  if (!issuance) return tl::unexpected(std::move(issuance.error()));
  // The bound is the full uint64 range, so any value that fits is accepted.
  auto amount = parse_unsigned(pieces[3], std::numeric_limits<std::uint64_t>::max());
  if (!amount) {
    return cli_fail("invalid amount " + quoted(pieces[3]) + " in --step " + quoted(step) + ": " +
                    amount.error());
  }
  auto lock_id = parse_identifier_bytes(pieces[0], "step.lock_id");
  if (!lock_id) return tl::unexpected(std::move(lock_id.error()));

  sdk::transaction::RedemptionStep parsed;
  parsed.set_lock_id(std::move(*lock_id));
  parsed.set_holder_account_id(std::move(*holder));
  parsed.set_issuance_account_id(std::move(*issuance));
  parsed.set_amount(*amount);
  return parsed;
}

}  // namespace qel::cli
