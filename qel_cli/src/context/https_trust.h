#pragma once

#include <optional>
#include <string>

#include "qel_cli/src/cli_error.h"

namespace qel::cli {

// What the HTTPS clients of the sign-in commands trust: the platform's root certificates and,
// with an extra CA file, every certificate in it, as one PEM bundle for the HTTP library (HTTPS
// URLs only, HTTP/1, no client certificate).
struct HttpsTrust {
  std::string pem_roots;
};

// Builds the trust of an HTTPS connector from the optional CA path. Without one, unreadable
// platform roots fail with the system's message; with one, "could not load platform certs: {}"
// when not a single platform root loads, the system's message when the CA file cannot be read,
// and the TLS library's reason for a malformed certificate. Other PEM items are skipped.
CliResult<HttpsTrust> build_https_connector(const std::optional<std::string>& ca_path);

}  // namespace qel::cli
