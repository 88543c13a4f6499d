/*
 * Checks signing through DynSignerWrapper, which wraps any KeyPair and offers sign_request,
 * sign_payload and endorse. sign_request encodes a protobuf request, signs the encoded bytes, and
 * returns those bytes together with the request and a Signature record. to_request_envelope turns
 * the result into the wire envelope, and ledger_accepts re-decodes and verifies it as a receiver
 * would. Prehash Ed25519 keys sign only through sign_request, and copies of a wrapper share one
 * reference-counted signer.
 */
#include "signing/src/signer.h"

#include <functional>
#include <thread>

#include <gtest/gtest.h>

#include "protos/src/codec.h"
#include "protos/src/verify.h"
#include "sdk/api.pb.h"
#include "signing/src/dyn_signer.h"
#include "signing/src/key_pair.h"

namespace qel::signing {
namespace {

using sdk::RequestEnvelope;
using sdk::metadata::Contract;
using sdk::transaction::GetAccountRequest;
using sdk::transaction::TransactionRequestPayload;

// The name labels SCOPED_TRACE output, so a failure shows which scheme it came from.
struct NamedSigner {
  std::string name;
  DynSignerWrapper signer;
};

std::vector<NamedSigner> local_signers() {
  auto ed25519 = Ed25519::new_key_pair_exportable().value();
  return {
      {"ED25519", wrap_signer(KeyPair(ed25519.second))},
      {"ED25519_PH_SHA_512", wrap_signer(KeyPair(Ed25519::from_pkcs8_ph(ed25519.first).value()))},
      {"P256_SHA256_ASN1", wrap_signer(KeyPair(P256::new_key_pair(std::nullopt).value()))},
  };
}

// Fixed field values and a single transfer step between two 16-byte account ids, so every scheme
// signs a non-empty encoding that is the same on each run.
TransactionRequestPayload transfer_payload() {
  TransactionRequestPayload payload;
  payload.set_nonce(0x0123456789abcdef);
  payload.set_timestamp(1700000000000000);
  payload.set_context_id("context");
  auto* step = payload.mutable_data()->mutable_transfer()->add_transfer_steps();
  step->set_from_account_id(std::string(16, '\x01'));
  step->set_to_account_id(std::string(16, '\x02'));
  step->set_amount(500);
  return payload;
}

// What the ledger does with an envelope: decode it from the wire and check the signature over
// the payload bytes it carries.
bool ledger_accepts(const RequestEnvelope& envelope) {
  // The round trip through encode and decode checks what survives the wire, not just the in-memory
  // message.
  auto received = protos::decode<RequestEnvelope>(protos::encode(envelope));
  return received.has_value() && received->has_signature() &&
         protos::verify(received->signature(), received->payload()).has_value();
}

// Runs every check on one request: the payload equals its encoding, the request is carried
// unchanged, the signature record names this signer's key and algorithm, and a verifier accepts
// the exact bytes and nothing else.
template <class T>
void expect_signed_envelope(const DynSignerWrapper& signer, const T& request) {
  auto signed_request = signer.sign_request(request);
  ASSERT_TRUE(signed_request.has_value()) << signed_request.error().to_string();
  std::string encoded = protos::encode(request);
  // A verifier checks the signature against these bytes, so they must be exactly protos::encode of
  // the request.
  EXPECT_EQ(signed_request->payload, encoded);
  // Protobuf messages are compared through their serialized form because they have no operator==.
  EXPECT_EQ(signed_request->request.SerializeAsString(), request.SerializeAsString());
  EXPECT_EQ(signed_request->signature.public_key(), signer.public_key());
  EXPECT_EQ(signed_request->signature.algorithm(), signer.algorithm());

  // signed_request is moved from here and is not read again.
  RequestEnvelope envelope = to_request_envelope(std::move(*signed_request));
  EXPECT_EQ(envelope.payload(), encoded);
  EXPECT_TRUE(ledger_accepts(envelope));
  // The signature covers exactly the bytes sent.
  RequestEnvelope altered = envelope;
  // One appended NUL still leaves a decodable envelope, so the rejection can only come from the
  // signature check.
  altered.mutable_payload()->push_back('\0');
  EXPECT_FALSE(ledger_accepts(altered));
}

TEST(SignerTest, SignedRequestsVerifyForEveryScheme) {
  // The vector returned by local_signers() lives until the range-for ends, so the bound references
  // stay valid.
  for (const auto& [name, signer] : local_signers()) {
    SCOPED_TRACE(name);
    expect_signed_envelope(signer, transfer_payload());
    GetAccountRequest account;
    account.set_id(std::string(16, '\x07'));
    expect_signed_envelope(signer, account);
    // A request that encodes to no bytes at all is signed like any other.
    expect_signed_envelope(signer, GetAccountRequest());
  }
}

// The test relies on both calls giving byte-identical records for the same encoded bytes, so
// sign_request adds nothing beyond signing the encoding.
TEST(SignerTest, P256RequestSignatureEqualsPayloadSignature) {
  auto signer = wrap_signer(KeyPair(P256::new_key_pair(std::nullopt).value()));
  auto request = transfer_payload();
  auto signed_request = signer.sign_request(request);
  auto payload_signature = signer.sign_payload(protos::encode(request));
  ASSERT_TRUE(signed_request && payload_signature);
  EXPECT_EQ(signed_request->signature.SerializeAsString(), payload_signature->SerializeAsString());
}

// A prehash key signs requests, but sign_payload and endorse return the same key_invalid refusal.
TEST(SignerTest, PrehashKeySignsRequestsButNotPayloads) {
  auto signer = wrap_signer(KeyPair(Ed25519::new_key_pair_ph(std::nullopt).value()));
  EXPECT_TRUE(signer.sign_request(transfer_payload()).has_value());
  auto refusal = SigningError::key_invalid("Ed25519Ph keys must use sign_prepared_transaction");
  EXPECT_EQ(signer.sign_payload("payload").error(), refusal);
  Contract contract;
  contract.set_transactions("transactions");
  EXPECT_EQ(signer.endorse(contract, "ledger").error(), refusal);
  // A refused endorse leaves the contract with no endorsement added.
  EXPECT_EQ(contract.endorsements_size(), 0);
}

// The signature is compared with key.sign over the same bytes, so sign_payload signs the payload
// as given, with no prehash or framing.
TEST(SignerTest, SignPayloadFillsTheWholeRecord) {
  auto key = Ed25519::new_key_pair(std::nullopt).value();
  auto signer = wrap_signer(KeyPair(key));
  auto signature = signer.sign_payload("payload");
  ASSERT_TRUE(signature.has_value());
  EXPECT_EQ(signature->public_key(), key.public_key());
  EXPECT_EQ(signature->signature(), key.sign("payload").value());
  EXPECT_EQ(signature->algorithm(), Signature::ED25519);
}

// After the signer endorses for ledger-b and then ledger-c, each key appears at most once. An
// existing entry by the same key, even one for another ledger, blocks a new one. An entry by
// another key or one with no signature does not block it; the expected counts are 1, 2, 1 and 2.
TEST(SignerTest, EndorsesOncePerKey) {
  auto signer = wrap_signer(KeyPair(Ed25519::new_key_pair(std::nullopt).value()));
  auto other = wrap_signer(KeyPair(P256::new_key_pair(std::nullopt).value()));
  struct Case {
    std::string_view name;
    std::function<void(Contract&)> existing;
    int expected_count;
  };
  const Case cases[] = {
      {"none yet", [](Contract&) {}, 1},
      {"other key", [&](Contract& c) { ASSERT_TRUE(other.endorse(c, "ledger-a")); }, 2},
      {"same key, other ledger",
       [&](Contract& c) { ASSERT_TRUE(signer.endorse(c, "ledger-a")); }, 1},
      {"unsigned entry",
       [](Contract& c) { c.add_endorsements()->set_ledger_id("ledger-b"); }, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Contract contract;
    contract.set_transactions("transactions");
    c.existing(contract);
    ASSERT_TRUE(signer.endorse(contract, "ledger-b").has_value());
    ASSERT_TRUE(signer.endorse(contract, "ledger-c").has_value());
    ASSERT_EQ(contract.endorsements_size(), c.expected_count);
    // In every case the last entry is the one made by this signer.
    const auto& added = contract.endorsements(c.expected_count - 1);
    EXPECT_EQ(added.signature().public_key(), signer.public_key());
    // The endorsement's signature covers the contract's transactions bytes.
    EXPECT_TRUE(protos::verify(added.signature(), "transactions").has_value());
  }
}

TEST(DynSignerWrapperTest, CopiesShareOneSignerAcrossThreads) {
  auto signer = wrap_signer(KeyPair(P256::new_key_pair(std::nullopt).value()));
  std::vector<DynSignerWrapper> copies(4, signer);
  // The original plus four copies make five owners of one signer.
  EXPECT_EQ(signer.signer().use_count(), 5);
  std::vector<int> verified(copies.size(), 0);
  std::vector<std::thread> threads;
  for (std::size_t t = 0; t < copies.size(); ++t) {
    // t is captured by value because the loop variable keeps changing. copies and verified are
    // captured by reference, and each thread touches only its own slot.
    threads.emplace_back([&, t] {
      for (int i = 0; i < 25; ++i) {
        GetAccountRequest request;
        // Ids are distinct across threads, for example 203 for thread 2 at step 3, so every
        // request signs different bytes.
        request.set_id(std::to_string(t * 100 + i));
        auto signed_request = copies[t].sign_request(request);
        if (signed_request &&
            ledger_accepts(to_request_envelope(std::move(*signed_request)))) {
          ++verified[t];
        }
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(verified, std::vector<int>(copies.size(), 25));
  // Dropping the copies releases their shares and leaves the original as the only owner.
  copies.clear();
  EXPECT_EQ(signer.signer().use_count(), 1);
}

}  // namespace
}  // namespace qel::signing
