// The gRPC client's frame: construction, signed and unsigned calls as the ledger receives them,
// the bearer token on the wire, and statuses reaching the caller unchanged.

#include <functional>

#include <gtest/gtest.h>

#include "protos/src/codec.h"
#include "protos/src/service_methods.h"
#include "sdk/tests/ledger_fixture.h"
#include "tests/ledger/fault_script.h"

namespace qel {
namespace {

using test_support::GrpcCall;

// Builds the bytes a correctly signed query should carry as its payload, for comparison with what
// the ledger recorded.
std::string encoded_account_request(const std::string& id) {
  sdk::transaction::GetAccountRequest request;
  request.set_id(id);
  return protos::encode(request);
}

class GrpcClientTest : public LedgerFixture {};

// Runs one account read per signing scheme against the same seeded root and checks the envelope
// the ledger received for it.
TEST_F(GrpcClientTest, SignedQueriesCarryAVerifiableEnvelopeOfEachScheme) {
  const std::string root = seed_account("", true);
  struct Case {
    const char* name;
    signing::DynSignerWrapper signer;
    sdk::transaction::Signature::Algorithm algorithm;
  };
  const Case cases[] = {{"Ed25519", ed25519_signer(), sdk::transaction::Signature::ED25519},
                        {"Ed25519ph", ed25519_ph_signer(),
                         sdk::transaction::Signature::ED25519_PH_SHA_512},
                        {"P-256", p256_signer(), sdk::transaction::Signature::P256_SHA256_ASN1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The id comes from the seeded root's big-endian bytes; the same root serves every scheme.
    auto account = connect(c.signer)->get_indexed_account(*AccountId::try_from_be_slice(root));
    ASSERT_TRUE(account) << account.error().to_string();
    // back() below takes the latest recorded read of this method, the one this iteration made.
    const auto calls = calls_of(protos::k_query_get_indexed_account);
    ASSERT_FALSE(calls.empty());
    const sdk::RequestEnvelope envelope = envelope_of(calls.back());
    EXPECT_EQ(envelope.payload(), encoded_account_request(root));
    EXPECT_EQ(envelope.signature().public_key(), c.signer.public_key());
    EXPECT_EQ(envelope.signature().algorithm(), c.algorithm);
    // Beyond matching key and scheme fields, the envelope's signature must also pass verification.
    EXPECT_TRUE(is_verified(envelope));
  }
}

TEST_F(GrpcClientTest, UnsignedLookupsNeedNoSignerAndSendNoEnvelope) {
  sdk::transaction::CreateLedgerAccount root;
  root.set_issuance(true);
  root.mutable_instrument()->set_code("USD");
  // One created account is what makes the block height below equal 1.
  ASSERT_TRUE(client->create_account(root, ""));
  auto anonymous = connect(std::nullopt);
  auto height = anonymous->get_block_height();
  ASSERT_TRUE(height) << height.error().to_string();
  EXPECT_EQ(*height, 1u);
  auto key = anonymous->get_offline_key();
  ASSERT_TRUE(key) << key.error().to_string();
  EXPECT_EQ(*key, ledger.offline_public_key());
  // Each unsigned lookup reached the ledger exactly once with empty request bytes, so no envelope
  // was sent.
  for (const auto* method : {&protos::k_query_get_chain_info, &protos::k_query_get_offline_key}) {
    const auto calls = calls_of(*method);
    ASSERT_EQ(calls.size(), 1u) << method->path;
    EXPECT_EQ(calls[0].request, "") << method->path;
  }
}

TEST_F(GrpcClientTest, WithoutASignerEverySignedOperationFailsBeforeSending) {
  auto anonymous = connect(std::nullopt);
  const AccountId account;
  // Each operation is reduced to Result<void> with map, so all return types fit one list and only
  // the error is compared.
  const std::vector<std::pair<const char*, std::function<Result<void>()>>> operations = {
      {"signer", [&] { return anonymous->signer().map([](auto&&) {}); }},
      {"get_action", [&] { return anonymous->get_action(1).map([](auto&&) {}); }},
      {"get_account", [&] { return anonymous->get_account(account).map([](auto&&) {}); }},
      {"get_raw_account_info", [&] { return anonymous->get_raw_account_info("").map([](auto&&) {}); }},
      {"list_banks", [&] { return anonymous->list_banks(PageBuilder<NoFilter>()).map([](auto&&) {}); }},
      {"list_accounts",
       [&] {
         return anonymous->list_accounts(PageBuilder(NameOrOwnerFilter{NameOrOwnerFilter::Name{"x"}}))
             .map([](auto&&) {});
       }},
      {"list_account_sets",
       [&] {
         return anonymous
             ->list_account_sets(PageBuilder(NameOrOwnerFilter{NameOrOwnerFilter::Isin{"x"}}))
             .map([](auto&&) {});
       }},
      {"get_enhanced_transfer", [&] { return anonymous->get_enhanced_transfer(1).map([](auto&&) {}); }},
      {"observe_transfers",
       [&] { return anonymous->observe_transfers(AccountFilter<>()).map([](auto&&) {}); }},
      {"observe_resources",
       [&] { return anonymous->observe_resources(sdk::ObserveResourcesRequest()).map([](auto&&) {}); }},
  };
  for (const auto& [name, operation] : operations) {
    SCOPED_TRACE(name);
    auto outcome = operation();
    ASSERT_FALSE(outcome);
    EXPECT_EQ(outcome.error().kind(), QelError::Kind::NoSigner);
    EXPECT_EQ(outcome.error().to_string(), "Signer required");
  }
  // No operation reached the ledger: the missing signer is found before anything is sent.
  EXPECT_TRUE(ledger.calls().empty());
}

// A signer whose key cannot sign.
class BrokenSigner final : public signing::DynSigner {
 public:
  // Both signing paths fail with key_invalid, so whichever path a call uses, the error is the
  // same.
  signing::Result<std::string> sign(std::string_view) const override {
    return tl::unexpected(signing::SigningError::key_invalid("no key material"));
  }
  std::string_view public_key() const override { return "broken"; }
  signing::Algorithm algorithm() const override { return sdk::transaction::Signature::ED25519; }
  signing::Result<std::string> sign_prepared_transaction(
      const signing::PreparedTransaction&) const override {
    return tl::unexpected(signing::SigningError::key_invalid("no key material"));
  }
};

TEST_F(GrpcClientTest, SigningFailureIsReportedAndNothingIsSent) {
  auto broken = connect(signing::DynSignerWrapper(std::make_shared<const BrokenSigner>()));
  auto action = broken->get_action(7);
  ASSERT_FALSE(action);
  EXPECT_EQ(action.error().kind(), QelError::Kind::Signing);
  // The signing error's kind and message are carried into the client error's text.
  EXPECT_EQ(action.error().to_string(), "key invalid: no key material");
  // A streaming call fails the same way, and the check below shows it sent nothing either.
  auto stream = broken->observe_metrics(AccountFilter<>());
  ASSERT_FALSE(stream);
  EXPECT_EQ(stream.error().kind(), QelError::Kind::Signing);
  EXPECT_TRUE(ledger.calls().empty());
}

// Id 0 is the protobuf default, so the encoded request is empty, yet the call is still signed and
// sent; the ledger's own status is what fails it.
TEST_F(GrpcClientTest, ZeroTransactionIdSendsAnEmptyPayloadStillSigned) {
  auto action = client->get_action(0);
  ASSERT_FALSE(action);
  EXPECT_EQ(action.error().kind(), QelError::Kind::Status);
  const auto calls = calls_of(protos::k_query_get_action);
  ASSERT_EQ(calls.size(), 1u);
  const sdk::RequestEnvelope envelope = envelope_of(calls[0]);
  EXPECT_EQ(envelope.payload(), "");
  EXPECT_TRUE(is_verified(envelope));
}

TEST_F(GrpcClientTest, SetSignerSignsLaterCallsWithTheNewKey) {
  const signing::DynSignerWrapper next = p256_signer();
  // Later calls sign with the key set here rather than the fixture's.
  client->set_signer(next);
  EXPECT_EQ(client->signer()->public_key(), next.public_key());
  (void)client->get_raw_transfer(1);
  const auto calls = calls_of(protos::k_query_get_transfer);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(envelope_of(calls[0]).signature().public_key(), next.public_key());
  EXPECT_TRUE(is_verified(envelope_of(calls[0])));
}

TEST_F(GrpcClientTest, StatusesReachTheCallerUnchanged) {
  const std::string root = seed_account("", true);
  const AccountId id = *AccountId::try_from_be_slice(root);
  const std::string path = protos::k_query_get_indexed_account.path;
  // The expected message for the undecodable case comes from decoding the same bytes, so it
  // follows the codec's wording.
  const std::string undecodable = test_support::reply_for(test_support::undecodable_answer()).messages.at(0);
  struct Case {
    const char* name;
    test_support::Fault fault;
    GrpcCode code;
    std::string message;
  };
  const Case cases[] = {
      {"server status, its message as the operator reads it",
       test_support::fail_with(grpc::StatusCode::NOT_FOUND, "no such account\n"), GrpcCode::NotFound,
       "no such account"},
      {"refused without answer headers",
       test_support::refuse_trailers_only(grpc::StatusCode::PERMISSION_DENIED, "denied"),
       GrpcCode::PermissionDenied, "denied"},
      {"OK without a message", test_support::ok_without_message(), GrpcCode::Internal,
       "Missing response message."},
      {"answer that does not decode", test_support::undecodable_answer(), GrpcCode::Internal,
       protos::decode<sdk::transaction::IndexedAccount>(undecodable).error().to_string()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case installs its fault for this path just before the read that should meet it.
    ledger.faults().add(path, c.fault);
    auto account = client->get_account(id);
    ASSERT_FALSE(account);
    // get_if gives null when the error is not a gRPC status, and the debug string then shows what
    // it was.
    const GrpcStatus* status = account.error().get_if<GrpcStatus>();
    ASSERT_NE(status, nullptr) << account.error().debug_string();
    EXPECT_EQ(status->code, c.code);
    EXPECT_EQ(status->message, c.message);
  }
  // Errors leave the client usable.
  EXPECT_TRUE(client->get_account(id));
}

// The client is built without a signer or token task, pointing at a port with no listener.
TEST(GrpcClientConnection, UnreachableServerFailsEachCallWithAStatus) {
  // Port 1 on loopback: nothing listens there.
  auto client = GrpcClient::new_with_interceptor(GrpcEndpoint{.uri = "http://127.0.0.1:1/"},
                                                 std::nullopt, std::nullopt,
                                                 OauthInterceptor::without_token_task());
  // Two attempts show the failure repeats with the same code rather than changing after the first
  // call.
  for (int attempt = 0; attempt < 2; ++attempt) {
    auto height = client->get_block_height();
    ASSERT_FALSE(height);
    const GrpcStatus* status = height.error().get_if<GrpcStatus>();
    ASSERT_NE(status, nullptr);
    EXPECT_EQ(status->code, GrpcCode::Unavailable);
    // The error's message is the status message itself.
    EXPECT_EQ(height.error().get_message(), status->message);
  }
}

TEST(GrpcClientConnection, ChannelThatCannotBeSetUpIsNotReady) {
  // An empty URI yields no channel, so calls fail with Unknown and a not-ready message instead of
  // Unavailable.
  auto client = GrpcClient::new_with_interceptor(GrpcEndpoint{.uri = ""}, std::nullopt,
                                                 std::nullopt,
                                                 OauthInterceptor::without_token_task());
  auto height = client->get_block_height();
  ASSERT_FALSE(height);
  const GrpcStatus* status = height.error().get_if<GrpcStatus>();
  ASSERT_NE(status, nullptr);
  EXPECT_EQ(status->code, GrpcCode::Unknown);
  EXPECT_EQ(status->message, "Service was not ready: Failed to create secure client channel");
}

TEST(GrpcClientConnection, BuildingTheRealClientNeedsNoServer) {
  // Built with an access token but no signer; construction succeeds without reaching a server, and
  // signer() reports NoSigner.
  auto client = GrpcClient::new_with_access_token(GrpcEndpoint{.uri = "http://127.0.0.1:1/"},
                                                  std::nullopt, "token\n");
  ASSERT_TRUE(client);
  EXPECT_EQ(client.value()->signer().error().kind(), QelError::Kind::NoSigner);
}

}  // namespace
}  // namespace qel
