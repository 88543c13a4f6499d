/*
 * Builds the PEM bundle that an HTTPS connector trusts and installs it on libcurl handles.
 * build_https_connector reads the platform root file and, given an extra CA path, keeps only the
 * platform roots that parse and appends the CA file's certificates. apply_to puts that bundle on a
 * handle together with the protocol and HTTP version limits.
 */
#include "qel_cli/src/context/https_trust.h"

#include "codecs/src/read_file.h"
#include "curl_support/src/curl_library.h"
#include "qel_cli/src/context/tls_roots.h"
#include "qel_cli/src/utils/bounded_read.h"

namespace qel::cli {

void HttpsTrust::apply_to(CURL* handle) const {
  // A handle exists, so libcurl has loaded: this is its table.
  const CurlLibrary& curl = **curl_library();
  // CURL_BLOB_COPY makes libcurl copy the bytes, so the handle does not depend on pem_roots after
  // this call.
  curl_blob roots{const_cast<char*>(pem_roots.data()), pem_roots.size(), CURL_BLOB_COPY};
  curl.easy_setopt(handle, CURLOPT_CAINFO_BLOB, &roots);
  // Only the bundle: no directory of further roots beside it.
  curl.easy_setopt(handle, CURLOPT_CAPATH, nullptr);
  curl.easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "https");
  curl.easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  curl.easy_setopt(handle, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_1);
}

CliResult<HttpsTrust> build_https_connector(const std::optional<std::string>& ca_path) {
  const std::string roots_path = platform_roots_path();
  auto roots = read_within(roots_path, k_ca_file_bound, roots_path);
  // An oversized platform root file fails at once, with or without a CA path; other read errors
  // are dealt with below.
  if (!roots && roots.error().is_over_bound()) {
    return tl::unexpected(bounded_read_error(roots.error()));
  }
  if (!ca_path) {
    // Without a CA path the root file is used whole and is never parsed.
    if (!roots) return tl::unexpected(bounded_read_error(std::move(roots.error())));
    return HttpsTrust{std::move(*roots)};
  }
  HttpsTrust trust;
  // Platform roots that do not parse are left out, as long as at least one loads.
  auto platform = roots ? pem_certificates(*roots)
                        : tl::expected<PemCertificates, std::string>(
                              tl::unexpect, os_error_text(roots.error().os_error));
  if (!platform || platform->count == 0) {
    const std::string reason = platform ? "no certificate found" : platform.error();
    return cli_fail("could not load platform certs: [" + reason + "]");
  }
  trust.pem_roots = std::move(platform->pem);
  auto bytes = bytes_or_error(read_within(*ca_path, k_ca_file_bound, *ca_path));
  if (!bytes) return tl::unexpected(std::move(bytes.error()));
  auto extra = ca_file_certificates(*bytes, *ca_path);
  if (!extra) return tl::unexpected(std::move(extra.error()));
  trust.pem_roots += extra->pem;
  return trust;
}

}  // namespace qel::cli
