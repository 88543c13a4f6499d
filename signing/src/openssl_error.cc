/*
 * Turns the thread's OpenSSL error state into one diagnostic text and leaves the queue empty.
 */
#include "signing/src/openssl_error.h"

#include <openssl/err.h>

#include "codecs/src/debug_escape.h"
#include "signing/src/signing_error.h"

namespace qel::signing {

std::string take_openssl_error(std::string_view fallback) {
  unsigned long code = ERR_get_error();
  std::string text(fallback);
  if (code != 0) {
    char buffer[256] = {};
    ERR_error_string_n(code, buffer, sizeof buffer);
    text = buffer;
  }
  // Errors queued after the first one are discarded, so a later call never reports a stale
  // failure.
  ERR_clear_error();
  return "OpenSsl(" + debug_string(text) + ")";
}

}  // namespace qel::signing
