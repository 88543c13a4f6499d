/*
 * Sets up the HTTP side of the ledger fixture. The test ledger is started with options whose
 * http_port is 0, and the fixture's HTTP client is built against the ledger's HTTP and websocket
 * addresses with the fixture's signer. Helpers seed a funded root with alice under it, build
 * one-step transfers, and select the recorded HTTP requests of one resource.
 */
#include "sdk/tests/http_fixture.h"

namespace qel {

test_support::TestLedgerOptions with_http_face(test_support::TestLedgerOptions options) {
  options.http_port = 0;
  return options;
}

// The base fixture is built first with the HTTP face enabled; only then does the HTTP client take
// the base's signer.
HttpLedgerFixture::HttpLedgerFixture() : LedgerFixture(with_http_face()) {
  http = connect_http(signer);
}

std::shared_ptr<HttpClient> HttpLedgerFixture::connect_http(
    std::optional<signing::DynSignerWrapper> with_signer) const {
  return HttpClient::new_(ledger.http_address(), WSClient(ledger.ws_address()),
                          HttpTransport::new_(), std::move(with_signer));
}

void HttpLedgerFixture::seed_root_and_alice(std::uint64_t balance) {
  root = seed_account("", true);
  alice = seed_account(root, false);
  // A refused balance seed adds a non-fatal failure, leaving root unfunded while the test goes on.
  if (!ledger.seed_balance(root, balance)) ADD_FAILURE() << "no balance seeded";
}

sdk::transaction::CreateTransfer one_step_transfer(const std::string& from, const std::string& to,
                                                   std::uint64_t amount) {
  sdk::transaction::CreateTransfer transfer;
  auto* step = transfer.add_transfer_steps();
  step->set_from_account_id(from);
  step->set_to_account_id(to);
  step->set_amount(amount);
  return transfer;
}

std::vector<test_support::HttpRequest> HttpLedgerFixture::http_requests_of(
    const std::string& resource) const {
  std::vector<test_support::HttpRequest> found;
  for (auto& request : ledger.http_requests()) {
    // The whole target path must match exactly, so resource names are compared without any prefix
    // or query matching.
    if (request.target == "/ledger/api/v1/" + resource) found.push_back(std::move(request));
  }
  return found;
}

}  // namespace qel
