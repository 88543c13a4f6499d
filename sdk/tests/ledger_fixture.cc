/*
 * Builds the pieces the loopback ledger tests share: fresh signers of three schemes, each wrapped
 * from a newly generated key pair; decoding and signature checks for the envelope a recorded call
 * carried; and a fixture that owns a test ledger, a default Ed25519 signer and a client connected
 * with that signer. The fixture's members are built in declaration order (ledger, signer, then
 * client), so the constructor body can connect with an already built signer. The seeding helpers
 * write straight into the ledger and report trouble through ADD_FAILURE instead of aborting the
 * test.
 */
#include "sdk/tests/ledger_fixture.h"

#include "protos/src/codec.h"
#include "protos/src/verify.h"
#include "signing/src/ed25519.h"
#include "signing/src/key_pair.h"
#include "signing/src/p256.h"

namespace qel {
namespace {

// Turns a generated key of any scheme into the dynamic signer the client takes; a failed
// generation is recorded as a test failure.
template <class Key>
signing::DynSignerWrapper wrap(signing::Result<Key> key) {
  if (!key) ADD_FAILURE() << "no test key: " << key.error().to_string();
  return signing::DynSignerWrapper(std::make_shared<const signing::KeyPair>(std::move(*key)));
}

}  // namespace

signing::DynSignerWrapper ed25519_signer() {
  return wrap(signing::Ed25519::new_key_pair(std::nullopt));
}

signing::DynSignerWrapper ed25519_ph_signer() {
  return wrap(signing::Ed25519::new_key_pair_ph(std::nullopt));
}

signing::DynSignerWrapper p256_signer() { return wrap(signing::P256::new_key_pair(std::nullopt)); }

// On bytes that do not decode it records the failure and returns a default-constructed envelope,
// so the calling test keeps running.
sdk::RequestEnvelope envelope_of(const test_support::GrpcCall& call) {
  auto envelope = protos::decode<sdk::RequestEnvelope>(call.request);
  if (!envelope) {
    ADD_FAILURE() << call.method << " carried no envelope: " << envelope.error().to_string();
    return {};
  }
  return std::move(*envelope);
}

// An envelope without a signature counts as unverified without calling verify; otherwise only a
// verify result that holds a value counts.
bool is_verified(const sdk::RequestEnvelope& envelope) {
  return envelope.has_signature() &&
         protos::verify(envelope.signature(), envelope.payload()).has_value();
}

std::vector<std::string> authorization_of(const test_support::GrpcCall& call) {
  std::vector<std::string> values;
  // equal_range yields every entry stored under the key, so a call that carried the header more
  // than once shows each value.
  auto [first, last] = call.metadata.equal_range("authorization");
  for (auto it = first; it != last; ++it) values.push_back(it->second);
  return values;
}

// Runs after all members are initialized, so `signer` already holds its Ed25519 key when the
// default client is made.
LedgerFixture::LedgerFixture(test_support::TestLedgerOptions options) : ledger(std::move(options)) {
  client = connect(signer);
}

GrpcEndpoint LedgerFixture::endpoint() const {
  // Plaintext http to the ledger's own address with a trailing slash; every other endpoint field
  // keeps its default.
  return GrpcEndpoint{.uri = "http://" + ledger.address() + "/"};
}

std::shared_ptr<GrpcClient> LedgerFixture::connect(
    std::optional<signing::DynSignerWrapper> with_signer, std::optional<std::string> token) const {
  // The token, if any, is passed through unchanged; the interceptor is built without a token task.
  return GrpcClient::new_with_interceptor(endpoint(), std::move(with_signer), std::move(token),
                                          OauthInterceptor::without_token_task());
}

// On a failed seed the failure is recorded and an empty id is returned, so later steps see no
// account.
std::string LedgerFixture::seed_account(const std::string& parent_id, bool issuance) {
  sdk::transaction::CreateLedgerAccount account;
  account.set_parent_id(parent_id);
  account.set_issuance(issuance);
  account.mutable_instrument()->set_code("USD");
  account.mutable_instrument()->set_decimal_places(2);
  auto id = ledger.seed_account(account);
  if (!id) {
    ADD_FAILURE() << "account not seeded: " << id.error().message();
    return {};
  }
  return *id;
}

void LedgerFixture::seed_documents(const sdk::DocumentOperations& operations) {
  auto outcome = ledger.seed_documents(operations);
  if (!outcome) ADD_FAILURE() << "documents not seeded";
}

// Matches on the method's path and keeps the ledger's order of arrival.
std::vector<test_support::GrpcCall> LedgerFixture::calls_of(const protos::Method& method) const {
  std::vector<test_support::GrpcCall> calls;
  for (auto& call : ledger.calls()) {
    if (call.method == method.path) calls.push_back(std::move(call));
  }
  return calls;
}

}  // namespace qel
