/*
 * Extracts the X.509 certificates from PEM text with OpenSSL and re-encodes them as one PEM
 * bundle. pem_certificates walks the PEM items one at a time, rewriting and counting each
 * certificate and skipping other item types. It stops at OpenSSL's end-of-input error.
 * ca_file_certificates adds the path to errors and rejects a file that holds no certificate.
 */
#include "qel_cli/src/context/tls_roots.h"

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <memory>

#include "codecs/src/read_file.h"
#include "qel_cli/src/utils/bounded_read.h"
#include "qel_cli/src/utils/secure_read_file.h"

namespace qel::cli {
namespace {

using Bio = std::unique_ptr<BIO, decltype(&::BIO_free)>;

// Takes the earliest queued error code and then empties the queue, so later calls start clean.
std::string openssl_reason() {
  const unsigned long code = ::ERR_get_error();
  ::ERR_clear_error();
  if (code == 0) return "unknown TLS library error";
  char text[256];
  ::ERR_error_string_n(code, text, sizeof text);
  return text;
}

// Whether the error queue only says that no further PEM item starts.
bool at_end_of_pem() {
  const unsigned long code = ::ERR_peek_last_error();
  // PEM_read_bio reports running out of items as a "no start line" error, which ends the loop
  // instead of failing it.
  return ERR_GET_LIB(code) == ERR_LIB_PEM && ERR_GET_REASON(code) == PEM_R_NO_START_LINE;
}

}  // namespace

tl::expected<PemCertificates, std::string> pem_certificates(std::string_view pem) {
  ::ERR_clear_error();
  Bio in(::BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())), &::BIO_free);
  Bio out(::BIO_new(::BIO_s_mem()), &::BIO_free);
  if (!in || !out) return tl::unexpected(openssl_reason());
  PemCertificates certificates;
  for (;;) {
    char* name = nullptr;
    char* header = nullptr;
    unsigned char* data = nullptr;
    long length = 0;
    if (::PEM_read_bio(in.get(), &name, &header, &data, &length) != 1) {
      if (at_end_of_pem()) break;
      return tl::unexpected(openssl_reason());
    }
    const bool is_certificate = std::string_view(name) == PEM_STRING_X509;
    const unsigned char* cursor = data;
    // d2i_X509 advances its cursor, so a copy is passed and data still holds the pointer that
    // OPENSSL_free needs.
    X509* certificate = is_certificate ? ::d2i_X509(nullptr, &cursor, length) : nullptr;
    ::OPENSSL_free(name);
    ::OPENSSL_free(header);
    ::OPENSSL_free(data);
    if (!is_certificate) continue;
    if (certificate == nullptr) return tl::unexpected(openssl_reason());
    const int written = ::PEM_write_bio_X509(out.get(), certificate);
    ::X509_free(certificate);
    if (written != 1) return tl::unexpected(openssl_reason());
    ++certificates.count;
  }
  ::ERR_clear_error();
  char* text = nullptr;
  // The text points into out's buffer, so it is copied before out is freed.
  const long size = ::BIO_get_mem_data(out.get(), &text);
  certificates.pem.assign(text, static_cast<std::size_t>(size));
  return certificates;
}

CliResult<PemCertificates> ca_file_certificates(std::string_view pem, std::string_view path) {
  auto certificates = pem_certificates(pem);
  if (!certificates) {
    return cli_fail("invalid certificate in CA cert file " + display_path(path) + ": " +
                    certificates.error());
  }
  // Without one the extra trust silently falls back to the platform's roots alone.
  if (certificates->count == 0) {
    return cli_fail("no certificate in CA cert file " + display_path(path));
  }
  return std::move(*certificates);
}

}  // namespace qel::cli
