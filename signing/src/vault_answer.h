#pragma once

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>
#include <tl/expected.hpp>

#include "signing/src/vault_client.h"

// Reading Vault's answers: a call's HTTP status and body first, then the parts of a key read and
// of a sign-data answer that the Transit signer uses.
namespace qel::signing {

// The JSON of an answer with HTTP `status` and `body`: `Api` with Vault's own error texts for a
// status outside 200 to 299, null for an empty body, `Response` for a body that is not JSON.
tl::expected<nlohmann::json, VaultError> read_vault_answer(long status, std::string_view body);

// The key data of a key read: the answer's object `data`; `Response` without one.
tl::expected<nlohmann::json, VaultError> read_key_data(const nlohmann::json& answer);

// The signature text of a sign-data answer: the string `data.signature`; `Response` without one.
tl::expected<std::string, VaultError> read_signature_text(const nlohmann::json& answer);

}  // namespace qel::signing
