// The test ledger's HTTP face refuses what its gRPC face refuses, in HTTP terms: envelopes whose
// signature does not verify, and requests for resources or methods it does not serve.

#include <gtest/gtest.h>

#include "protos/src/codec.h"
#include "sdk/src/http/http_transport.h"
#include "signing/src/ed25519.h"
#include "signing/src/key_pair.h"
#include "tests/ledger/test_ledger.h"

namespace qel::test_support {
namespace {

TEST(HttpFace, RefusesWhatItCannotVerifyOrServe) {
  TestLedger ledger(TestLedgerOptions{.http_port = 0});
  signing::DynSignerWrapper signer(std::make_shared<const signing::KeyPair>(
      *signing::Ed25519::new_key_pair(std::nullopt)));
  sdk::transaction::GetAccountRequest request;
  // The id's value does not matter here; what matters is that the envelope is altered after
  // signing.
  request.set_id(std::string(16, '\x01'));
  sdk::RequestEnvelope tampered =
      signing::to_request_envelope(std::move(*signer.sign_request(request)));
  // Flipping the low bit of the payload's last byte breaks the signature while the envelope itself
  // still encodes and decodes intact.
  tampered.mutable_payload()->back() ^= 1;
  const std::string tampered_body = protos::encode(tampered);

  struct Case {
    const char* name;
    HttpCall call;
    std::uint16_t status;
  };
  const std::string api = ledger.http_address() + "ledger/api/v1/";
  // Each case pairs a request with the HTTP status expected back: 401 for a bad signature, 400 for
  // a body that is no envelope, 405 for the wrong method, and 404 for an unknown or out-of-API
  // path.
  const Case cases[] = {
      {"a signature that does not verify",
       {HttpMethod::Get, api + "indexed-account", tampered_body, true}, 401},
      {"bytes that are no envelope", {HttpMethod::Get, api + "transfer", "\xff", true}, 400},
      {"a signed read as a POST", {HttpMethod::Post, api + "transfer", tampered_body}, 405},
      {"an unknown resource", {HttpMethod::Get, api + "nothing"}, 404},
      {"outside the API", {HttpMethod::Get, ledger.http_address() + "ledger/api/v2/chain-info"}, 404},
  };
  auto http = HttpTransport::new_();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto answer = http->send(c.call);
    // Every case must fail with an HttpError carrying a status, not with any other kind of error.
    ASSERT_FALSE(answer);
    const auto* error = answer.error().get_if<HttpError>();
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->status, c.status);
  }
  // None of the refused requests may have produced a transaction.
  EXPECT_TRUE(ledger.transactions().empty());
}

}  // namespace
}  // namespace qel::test_support
