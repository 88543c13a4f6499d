#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <tl/expected.hpp>

#include "qel_cli/src/cli_error.h"
#include "sdk/src/grpc/platform_roots.h"

namespace qel::cli {

// The certificates among the PEM items of `pem`, re-encoded as PEM, with how many there were.
// Items of other kinds (private keys, revocation lists) are skipped. A certificate that does not
// parse, or PEM that is malformed, fails with the TLS library's reason.
struct PemCertificates {
  std::string pem;
  std::size_t count = 0;
};
tl::expected<PemCertificates, std::string> pem_certificates(std::string_view pem);

// The certificates of the extra CA file at `path`, from its text `pem`: the one check that both
// transports and the sign-in make before anything is sent. Malformed PEM, a certificate that does
// not parse ("invalid certificate in CA cert file {path}: {reason}") and a file without any
// certificate ("no certificate in CA cert file {path}") are refused.
CliResult<PemCertificates> ca_file_certificates(std::string_view pem, std::string_view path);

}  // namespace qel::cli
