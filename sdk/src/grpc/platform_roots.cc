/*
 * Finds and reads the platform's root certificate bundle; an SSL_CERT_FILE that is set but empty
 * counts as unset, falling back to OpenSSL's default path.
 */
#include "sdk/src/grpc/platform_roots.h"

#include <openssl/x509.h>
#include <stdlib.h>

#include "codecs/src/input_bounds.h"
#include "codecs/src/read_file.h"

namespace qel {

std::string platform_roots_path() {
  const char* env = ::getenv(::X509_get_default_cert_file_env());
  return env != nullptr && env[0] != '\0' ? env : ::X509_get_default_cert_file();
}

std::optional<std::string> read_platform_roots() {
  const std::string path = platform_roots_path();
  auto bytes = read_within(path, k_ca_file_bound, path);
  if (!bytes) return std::nullopt;
  return std::move(*bytes);
}

}  // namespace qel
