#pragma once

// The platform's trusted root certificates, which every TLS client of the run trusts: gRPC over
// TLS, the sign-in requests and the one-shot token request.

#include <optional>
#include <string>

namespace qel {

// Where the platform's trusted root certificates are: the file that SSL_CERT_FILE names, else
// OpenSSL's default bundle.
std::string platform_roots_path();

// The platform's trusted root certificates as PEM text, read within the CA file bound; nothing
// when they cannot be read.
std::optional<std::string> read_platform_roots();

}  // namespace qel
