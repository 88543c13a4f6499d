/*
 * Turns a Vault reply's HTTP status and body into JSON or a VaultError, then pulls the key data or
 * the signature text out of a successful answer. read_vault_answer runs first on every reply;
 * read_key_data and read_signature_text take its JSON and report a missing or mistyped field as a
 * Response error.
 */
#include "signing/src/vault_answer.h"

namespace qel::signing {
namespace {

// A successful answer that lacks the field the call reads.
VaultError incomplete_answer(std::string message) {
  // The status is set to 200 because these readers only see the JSON, not the reply's actual 2xx
  // code.
  VaultError error;
  error.kind = VaultError::Kind::Response;
  error.status = 200;
  error.message = std::move(message);
  return error;
}

}  // namespace

tl::expected<nlohmann::json, VaultError> read_vault_answer(long status, std::string_view body) {
  // The body is parsed before the status check so that an error reply can still supply Vault's
  // texts; with exceptions off, a body that is not JSON gives a discarded value instead of a
  // throw.
  auto parsed = nlohmann::json::parse(body, nullptr, /*allow_exceptions=*/false);
  if (status < 200 || status > 299) {
    VaultError error;
    error.kind = VaultError::Kind::Api;
    error.status = static_cast<int>(status);
    // Entries that are not strings are skipped, and a non-JSON error body leaves the list empty.
    if (parsed.is_object() && parsed.contains("errors") && parsed["errors"].is_array()) {
      for (const auto& text : parsed["errors"]) {
        if (text.is_string()) error.errors.push_back(text.get<std::string>());
      }
    }
    return tl::unexpected(error);
  }
  // An empty 2xx body, such as a 204 reply, becomes JSON null here, before the discarded parse of
  // the empty text is looked at.
  if (body.empty()) return nlohmann::json();
  if (parsed.is_discarded()) {
    VaultError error;
    error.kind = VaultError::Kind::Response;
    error.status = static_cast<int>(status);
    error.message = "the answer is not JSON";
    return tl::unexpected(error);
  }
  return parsed;
}

tl::expected<nlohmann::json, VaultError> read_key_data(const nlohmann::json& answer) {
  if (!answer.is_object() || !answer.contains("data") || !answer["data"].is_object()) {
    return tl::unexpected(incomplete_answer("the answer has no data"));
  }
  return answer["data"];
}

tl::expected<std::string, VaultError> read_signature_text(const nlohmann::json& answer) {
  if (!answer.is_object() || !answer.contains("data") || !answer["data"].is_object() ||
      !answer["data"].contains("signature") || !answer["data"]["signature"].is_string()) {
    return tl::unexpected(incomplete_answer("the answer has no signature"));
  }
  return answer["data"]["signature"].get<std::string>();
}

}  // namespace qel::signing
