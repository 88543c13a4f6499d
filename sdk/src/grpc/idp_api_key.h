#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace qel {

// The header that identifies this client application to the identity provider.
inline constexpr std::string_view k_idp_api_key_header = "X-Zolvex-IdP-API-Key";
// Its value unless the environment sets another.
inline constexpr std::string_view k_default_idp_api_key = "Zolvex-Cli-App";
// The environment variable that replaces the default value.
inline constexpr const char* k_idp_api_key_variable = "QEL_IDP_API_KEY";

// The API key to send: the environment variable when it is set and not empty, else the
// default. Nothing when the variable holds a byte that a header value cannot carry.
std::optional<std::string> idp_api_key();

}  // namespace qel
