#pragma once

// The HTTPS client of the two sign-in commands: POST requests to an identity server, https
// only, no redirects followed, replies read whatever their status and capped in size. It lives
// for one command.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "qel_cli/src/cli_error.h"

namespace qel {
class HttpTransport;
}

namespace qel::cli {

// One answer of an identity server, whatever its status.
struct SignInReply {
  std::uint16_t status = 0;
  std::string body;

  // A status from 200 to 299.
  bool is_success() const { return status >= 200 && status <= 299; }
};

class SignInHttp {
 public:
  // A client trusting the platform's roots and, with `ca_path`, every certificate of that PEM
  // file; fails with the connector's error (see build_https_connector).
  static CliResult<SignInHttp> new_(const std::optional<std::string>& ca_path);

  // POSTs `body` with the header lines `headers` ("Name: value") to `url`. A transport failure
  // (connection, TLS, a scheme other than https, a body over the cap) is the HTTP client's error.
  CliResult<SignInReply> post(const std::string& url, std::vector<std::string> headers,
                              std::string_view body) const;

 private:
  explicit SignInHttp(std::shared_ptr<const HttpTransport> transport)
      : transport_(std::move(transport)) {}

  std::shared_ptr<const HttpTransport> transport_;
};

// The status in its text form: "401 Unauthorized", "299 <unknown status code>".
std::string status_text(std::uint16_t status);

}  // namespace qel::cli
