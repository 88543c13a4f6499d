#pragma once

// The settlement-lock fields that operators type as text and that travel as bytes: lock and
// cycle identifiers, optional references and redemption steps. Nothing here does any input or
// output; each failure is one message for the operator.

#include <optional>
#include <string>
#include <string_view>

#include "qel_cli/src/cli_error.h"

namespace qel::sdk::transaction {
class RedemptionStep;
}

namespace qel::cli {

// The bytes of a lock or cycle identifier. The text is trimmed of white space; then a UUID in
// any of its forms gives its 16 bytes, "0x" and an even number of hex digits gives those bytes,
// "b64:" and standard base64 gives the decoded bytes, and any other text gives its own bytes.
// `label` names the field in the messages ("lock_id", "cycle_id", "step.lock_id").
CliResult<std::string> parse_identifier_bytes(std::string_view text, std::string_view label);

// A reference travels as the bytes of its text, untouched; none gives no bytes.
std::string optional_text_bytes(const std::optional<std::string>& text);

// One redemption step "<lock_id>:<holder_account_id>:<issuance_account_id>:<amount>", each
// piece trimmed. Checked in the order: piece count, holder, issuance account, amount, lock id.
CliResult<sdk::transaction::RedemptionStep> parse_redemption_step(std::string_view step);

}  // namespace qel::cli
