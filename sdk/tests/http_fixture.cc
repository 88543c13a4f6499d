#include "sdk/tests/http_fixture.h"

namespace qel {

testing::TestLedgerOptions with_http_face(testing::TestLedgerOptions options) {
  options.http_port = 0;
  return options;
}

HttpLedgerFixture::HttpLedgerFixture() : LedgerFixture(with_http_face()) {
  http = connect_http(signer);
}

std::shared_ptr<HttpClient> HttpLedgerFixture::connect_http(
    std::optional<signing::DynSignerWrapper> signer) const {
  return HttpClient::new_(ledger.http_address(), WSClient(ledger.ws_address()),
                          HttpTransport::new_(), std::move(signer));
}

std::vector<testing::HttpRequest> HttpLedgerFixture::http_requests_of(
    const std::string& resource) const {
  std::vector<testing::HttpRequest> found;
  for (auto& request : ledger.http_requests()) {
    if (request.target == "/ledger/api/v1/" + resource) found.push_back(std::move(request));
  }
  return found;
}

}  // namespace qel
