#pragma once

#include <optional>
#include <string>

#include <curl/curl.h>

#include "qel_cli/src/cli_error.h"

namespace qel::cli {

// The HTTPS connector of the sign-in commands' HTTP clients: what they trust (the platform's
// root certificates and, with an extra CA file, every certificate in it, as one PEM bundle) and
// how they connect (HTTPS URLs only, HTTP/1.1, no client certificate).
struct HttpsTrust {
  std::string pem_roots;

  // Makes the requests of `handle` go through this connector: they trust exactly `pem_roots`,
  // and a URL that is not https fails at once (CURLE_UNSUPPORTED_PROTOCOL), redirects included.
  void apply_to(CURL* handle) const;
};

// Builds the trust of an HTTPS connector from the optional CA path. Without one, unreadable
// platform roots fail with the system's message; with one, "could not load platform certs: {}"
// when not a single platform root loads, the system's message when the CA file cannot be read,
// and the TLS library's reason for a malformed certificate. Other PEM items are skipped.
CliResult<HttpsTrust> build_https_connector(const std::optional<std::string>& ca_path);

}  // namespace qel::cli
