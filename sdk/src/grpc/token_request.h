#pragma once

#include <string>
#include <string_view>

#include "sdk/src/error/qel_error.h"

namespace qel {

// Asks the token endpoint at `token_url` for an access token with client credentials: one POST
// of the form {client_id, client_secret} with the identity provider's API key, accepting JSON.
// The URL must be absolute with a host; plain "http" is refused except to this machine, since
// the form carries the client secret. No time-out and no redirects; the request is made once.
// A reply status of 400 to 599 fails without the body being read. libcurl is loaded here, on the
// first request, so a run without a token configuration never loads it. The error (variant Request)
// never quotes the secret, the reply body or the token.
Result<std::string> request_access_token(std::string_view token_url, std::string_view client_id,
                                         std::string_view client_secret);

}  // namespace qel
